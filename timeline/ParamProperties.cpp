/*
 * Buffers the timed values of one property at a time in a growable array of DEXTER_VALUE slots,
 * and passes each completed property to the IPropertySetter with AddProp. Every Begin flushes the
 * previous property. Commit flushes the last one and attaches the setter, after which Begin and
 * Add calls are ignored.
 */
#include "timeline/ParamProperties.h"

#include "platform/win32/CodePage.h"

namespace destl {

namespace {
constexpr std::size_t kInitialValues = 260;

Bstr WideName(const char* name) {
  // A null name, or one that does not convert from the ANSI code page, becomes an empty property
  // name.
  auto wide = MultiByteToWide(name ? std::string_view(name) : std::string_view(), CP_ACP);
  return Bstr(wide ? std::wstring_view(*wide) : std::wstring_view());
}
}  // namespace

ParamProperties::ParamProperties(IAMTimelineObj* target) : target_(target), values_(kInitialValues) {
  // Every slot starts as VT_EMPTY, so clearing any slot is valid.
  for (auto& v : values_) VariantInit(&v.v);
  // Without a setter the builder writes nothing.
  IPropertySetter* setter = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_PropertySetter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertySetter,
                                 reinterpret_cast<void**>(&setter))))
    setter_.Attach(setter);
}

ParamProperties::~ParamProperties() {
  // Slots past valueCount_ were either cleared by Flush or never filled.
  for (int i = 0; i < valueCount_; ++i) VariantClear(&values_[static_cast<std::size_t>(i)].v);
}

HRESULT ParamProperties::Flush() {
  if (valueCount_ == 0) return S_OK;
  // The header gets its own copy of the name, freed right after AddProp. The values are cleared
  // whether or not a setter exists.
  header_.Name = currentName_.Copy();
  header_.dispID = 0;
  header_.nValues = valueCount_;
  HRESULT hr = setter_ ? setter_->AddProp(header_, values_.data()) : S_OK;
  SysFreeString(header_.Name);
  header_.Name = nullptr;
  for (int i = 0; i < valueCount_; ++i) VariantClear(&values_[static_cast<std::size_t>(i)].v);
  valueCount_ = 0;
  return hr;
}

void ParamProperties::Begin(const char* name) {
  Flush();
  currentName_ = WideName(name);
  begun_ = true;
}

DEXTER_VALUE* ParamProperties::Append(REFERENCE_TIME time, bool interpolate) {
  // Values with no property begun, or after the commit, would never reach the setter under a name.
  if (!begun_ || committed_) return nullptr;
  // When the buffer is full it doubles and the new slots are initialised; for example, the 261st
  // value grows 260 slots to 520. The returned pointer is valid only until the next Append.
  if (static_cast<std::size_t>(valueCount_) == values_.size()) {
    std::size_t old = values_.size();
    values_.resize(old * 2);
    for (std::size_t i = old; i < values_.size(); ++i) VariantInit(&values_[i].v);
  }
  DEXTER_VALUE* v = &values_[static_cast<std::size_t>(valueCount_++)];
  VariantInit(&v->v);
  v->rt = time;
  v->dwInterp = interpolate ? DEXTERF_INTERPOLATE : DEXTERF_JUMP;
  return v;
}

int ParamProperties::BeginString(const char* name, BSTR value) {
  // After the commit a begin does nothing, not even a flush.
  if (committed_) return 0;
  Begin(name);
  return AddString(0, value, false);
}

int ParamProperties::BeginInt(const char* name, int value) {
  if (committed_) return 0;
  Begin(name);
  return AddInt(0, value, false);
}

int ParamProperties::BeginFloat(const char* name, float value) {
  if (committed_) return 0;
  Begin(name);
  return AddFloat(0, value, false);
}

int ParamProperties::BeginDouble(const char* name, double value) {
  if (committed_) return 0;
  Begin(name);
  return AddDouble(0, value, false);
}

int ParamProperties::AddString(REFERENCE_TIME time, BSTR value, bool interpolate) {
  if (DEXTER_VALUE* v = Append(time, interpolate)) {
    v->v.vt = VT_BSTR;
    // Copies by length, so the copy keeps the whole BSTR, embedded nulls included.
    v->v.bstrVal = SysAllocStringLen(value, SysStringLen(value));
  }
  return 0;
}

int ParamProperties::AddInt(REFERENCE_TIME time, int value, bool interpolate) {
  if (DEXTER_VALUE* v = Append(time, interpolate)) {
    v->v.vt = VT_I4;
    v->v.lVal = value;
  }
  return 0;
}

int ParamProperties::AddFloat(REFERENCE_TIME time, float value, bool interpolate) {
  if (DEXTER_VALUE* v = Append(time, interpolate)) {
    v->v.vt = VT_R4;
    v->v.fltVal = value;
  }
  return 0;
}

int ParamProperties::AddDouble(REFERENCE_TIME time, double value, bool interpolate) {
  if (DEXTER_VALUE* v = Append(time, interpolate)) {
    v->v.vt = VT_R8;
    v->v.dblVal = value;
  }
  return 0;
}

HRESULT ParamProperties::Commit() {
  // With no buffered values nothing happens and committed_ stays false, so the builder can still
  // be used.
  if (committed_ || valueCount_ == 0) return S_OK;
  // The flush result is not returned; only the attach result is.
  Flush();
  committed_ = true;
  if (!setter_ || !target_) return S_OK;
  return target_->SetPropertySetter(setter_.Get());
}

}  // namespace destl
