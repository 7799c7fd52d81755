/*
 * Stores, copies and writes the file name of a file-carrying effect parameter.
 */
#include "timeline/FileEffectParam.h"

#include "timeline/ParamProperties.h"

namespace destl {

FileEffectParam::~FileEffectParam() = default;

// A null name leaves the parameter with an empty file name.
void FileEffectParam::SetFileName(BSTR name) { fileName_ = name ? Bstr(BstrView(name)) : Bstr(); }

void FileEffectParam::CopyFileName(const FileEffectParam& source) {
  if (&source != this) fileName_ = source.fileName_;
}

void FileEffectParam::WriteFileProperty(const char* name, ParamProperties* properties) const {
  if (!properties || fileName_.Empty()) return;
  properties->BeginString(name, fileName_.Get());
}

}  // namespace destl
