// An effect parameter that carries a file name (the picture of a picture effect).
#pragma once

#include "timeline/EffectParam.h"

namespace destl {

class ParamProperties;

class FileEffectParam : public EffectParam {
 public:
  FileEffectParam() = default;
  FileEffectParam(const FileEffectParam& other) = default;
  FileEffectParam& operator=(const FileEffectParam& other) = default;
  ~FileEffectParam() override;

  // Stores a copy of the text; the caller keeps its own.
  void SetFileName(BSTR name);
  Bstr GetFileName() const { return fileName_; }
  // Takes over the file name of another parameter.
  void CopyFileName(const FileEffectParam& source);
  // Begins the string property `name` with the file name as its only value; nothing when the
  // file name is empty.
  void WriteFileProperty(const char* name, ParamProperties* properties) const;

 protected:
  Bstr fileName_;
};

}  // namespace destl
