#include "style/StyleBase.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "construction/InterfaceFactory.h"
#include "framework/ComMethod.h"
#include "framework/DataFileError.h"
#include "framework/EngineFailure.h"
#include "framework/ErrorText.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "platform/imaging/Imaging.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Win32.h"
#include "support/StringUtil.h"
#include "testing/TestSeams.h"

namespace style {

namespace {

// Any address inside this module names the module's own file (not the host's executable).
const char kModuleAnchor = 0;

std::atomic<UINT> g_timerPeriod{StyleBase::kDefaultTimerPeriod};

constexpr char kSeparator = '/';

// The parts of a module path: folder (with its trailing separator; this system has no drive),
// file name without extension, extension.
struct ModulePathParts {
  std::string folder;
  std::string fileName;
  std::string extension;
};

ModulePathParts SplitModulePath(const std::string& path) {
  std::filesystem::path p(path);
  ModulePathParts parts;
  std::string parent = p.parent_path().string();
  if (!p.has_parent_path()) {
    parts.folder.clear();
  } else if (!parent.empty() && parent.back() == kSeparator) {
    parts.folder = parent;
  } else {
    parts.folder = parent + kSeparator;
  }
  parts.fileName = p.stem().string();
  parts.extension = p.extension().string();
  return parts;
}

ModulePathParts ThisModule() { return SplitModulePath(ModulePathOf(&kModuleAnchor)); }

// Narrow text of the ANSI code page as a BSTR; text that is not valid in it gives the empty string.
Bstr AnsiToBstr(const std::string& text) {
  return Bstr(MultiByteToWide(text, CP_ACP).value_or(std::wstring()));
}

// A copy of `text` into *out, when out is not null; false when the copy could not be allocated.
bool CopyOut(const Bstr& text, BSTR* out) {
  if (!out) return true;
  *out = text.Copy();
  return *out != nullptr || text.Get() == nullptr;
}

// The five characters after the first of the name's first six, read as a decimal number up to
// the first non-digit: Y31903_Bramel is style 31903.
UINT StyleNumber(const std::string& internal) {
  UINT id = 0;
  const std::string head = internal.substr(0, 6);
  for (size_t i = 1; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
    id = id * 10 + static_cast<UINT>(head[i] - '0');
  return id;
}

// What the user is told of the exception that ended a construction: the reason the engine gave
// with it where it gave one, otherwise what kind of failure it was. Empty for a cancel, which is
// no failure, and when the text itself cannot be made.
std::string FailureReason(const std::exception_ptr& failure) noexcept {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const CancelException&) {
      return "";
    } catch (const OutOfMemoryIn& e) {
      return e.what();
    } catch (const std::bad_alloc&) {
      return "out of memory while the movie was constructed";
    } catch (const DataFileError& e) {
      return e.what();
    } catch (const InsufficientDiskSpaceError& e) {
      return e.what();
    } catch (const EngineFailure& e) {
      return e.what();
    } catch (const imaging::ResourceRefused& e) {
      // A picture read outside the steps that name themselves (a clip's element pictures).
      return std::string(e.Shortage()) + " while the movie was constructed";
    } catch (const std::exception& e) {
      return std::string("an unexpected failure inside the style (") + e.what() + ")";
    } catch (...) {
      return "an unexpected failure inside the style";
    }
  } catch (...) {
    return "";
  }
}

}  // namespace

// ---- Construction and destruction ------------------------------------------------------------

StyleBase::StyleBase() {
  // The module's full path: names are derived from all of it, however long.
  ModulePathParts module = ThisModule();
  internalName_ = AnsiToBstr(module.fileName);

  // The file name with its first character replaced by T, then "Text": T31903_BramelText.
  std::string title(1, 'T');
  if (!module.fileName.empty()) title.append(module.fileName, 1, std::string::npos);
  title += "Text";
  titleTextName_ = AnsiToBstr(title);
  creditsTextName_ = titleTextName_;

  dataFolder_ = StringUtil().ToWide(module.folder + module.fileName + kSeparator);
}

StyleBase::~StyleBase() {
  timeline_.reset();
  dataFolder_.clear();
  sink_.Reset();
  video_.Reset(nullptr);
  music_.Reset(nullptr);
  titleTextName_ = Bstr();
  creditsTextName_ = Bstr();
  internalName_ = Bstr();
}

HRESULT StyleBase::QueryStyleInterface(REFIID riid, void** ppv) {
  if (riid == IID_IUnknown || riid == IID_IVXStyle) {
    *ppv = static_cast<IVXStyle*>(this);
    return S_OK;
  }
  if (riid == IID_ISupportErrorInfo) {
    *ppv = static_cast<ISupportErrorInfo*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

UINT StyleBase::ProgressTimerPeriod() { return g_timerPeriod.load(); }

// ---- Host data, durations, preferences -------------------------------------------------------

HRESULT StyleBase::UpdateStyleData(IVXAppInfo* pAppInfo) {
  if (!pAppInfo) return E_POINTER;
  appInfo_ = pAppInfo;
  return RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    (void)ReadUserPrefs();
    (void)UpdateDurations();
  });
}

HRESULT StyleBase::GetDurations(float* pMinDur, float* pMaxDur, float* pDefaultDur) {
  if (pMinDur) *pMinDur = minDuration_;
  if (pMaxDur) *pMaxDur = maxDuration_;
  if (pDefaultDur) *pDefaultDur = defaultDuration_;
  return S_OK;
}

HRESULT StyleBase::ReadUserPrefs() {
  if (!appInfo_) return E_POINTER;
  ComPtr<IVXUserPrefs> prefs;
  if (HRESULT hr = appInfo_->QueryInterface(prefs.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  if (!prefs) return E_NOINTERFACE;

  if (HRESULT hr = prefs->GetFlags(&preferenceFlags_); FAILED(hr)) return hr;
  if (preferenceFlags_ & kPrefReadShuffle) {
    double shuffle = -11.0;
    if (HRESULT hr = prefs->GetShuffle(&shuffle); FAILED(hr)) return hr;
    // Exactly -1.0 is the host's "no value".
    if (shuffle != -1.0) {
      if (shuffle < 0.0) shuffle = 0.0;
      if (shuffle > 1.0) shuffle = 1.0;
      SetShuffleAmount(static_cast<float>(shuffle));
    }
  }
  return S_OK;
}

HRESULT StyleBase::ReadReferenceDurations(IVXAppInfo* appInfo, float* videoDuration, float* musicDuration) {
  *videoDuration = 0.0f;
  *musicDuration = 0.0f;
  if (!appInfo) return E_POINTER;
  float video = 0.0f, music = 0.0f;
  HRESULT videoResult = appInfo->GetRefVideoDuration(&video);
  HRESULT musicResult = appInfo->GetRefMusicDuration(&music);
  if (SUCCEEDED(videoResult)) *videoDuration = video;
  if (SUCCEEDED(musicResult)) *musicDuration = music;
  return FAILED(videoResult) ? videoResult : FAILED(musicResult) ? musicResult : S_OK;
}

HRESULT StyleBase::UpdateDurations() {
  minDuration_ = kMinDuration;
  maxDuration_ = kMaxDuration;
  return ComputeDurations(appInfo_, &minDuration_, &maxDuration_, &defaultDuration_);
}

std::wstring StyleBase::GetDataPath(const wchar_t* fileName) const {
  return fileName ? dataFolder_ + fileName : dataFolder_;
}

HRESULT StyleBase::PrepareMediaData(IVXAppInfo* appInfo) {
  appInfo_ = appInfo;
  if (!appInfo) return E_POINTER;

  ComPtr<IVXMediaData> media;
  {
    IVXMediaData* raw = nullptr;
    HRESULT hr = appInfo->GetMediaData(&raw);
    if (FAILED(hr)) return hr;
    media.Attach(raw);
    if (!media) return hr;
  }

  // Each handle is one reference of the host's; a handle already received is given back when a
  // later one fails, so a failed preparation keeps no host object.
  ULONG_PTR musicHandle = 0, videoHandle = 0, factoryHandle = 0;
  auto giveBack = [&] {
    if (musicHandle) reinterpret_cast<IMusicData*>(musicHandle)->Release();
    if (videoHandle) reinterpret_cast<IVideoData*>(videoHandle)->Release();
  };
  if (HRESULT hr = media->GetMusicDPHandle(&musicHandle); FAILED(hr)) {
    musicHandle = 0;
    return hr;
  }
  if (HRESULT hr = media->GetVideoDPHandle(&videoHandle); FAILED(hr)) {
    videoHandle = 0;
    giveBack();
    return hr;
  }
  if (HRESULT hr = media->GetInterfaceObjectFactory(&factoryHandle); FAILED(hr)) {
    giveBack();
    return hr;
  }
  music_.Reset(reinterpret_cast<IMusicData*>(musicHandle));
  video_.Reset(reinterpret_cast<IVideoData*>(videoHandle));
  constr::SetInterfaceFactory(reinterpret_cast<IVXInterfaceObjectFactory*>(factoryHandle));
  return ApplyConstructionPrefs(appInfo);
}

HRESULT StyleBase::ApplyConstructionPrefs(IVXAppInfo* appInfo) {
  ComPtr<IVXUserPrefs> prefs;
  if (HRESULT hr = appInfo->QueryInterface(prefs.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  if (!prefs) return E_NOINTERFACE;
  ULONG seed = 0;
  if (HRESULT hr = prefs->GetSeed(&seed); FAILED(hr)) return hr;

  // (seed x 1000000) mod 65535 in unsigned 32-bit arithmetic: with seed below 1000 the product
  // never wraps. 65535, not 65536, is the generator seed the host's results depend on.
  seed_ = seed % 1000u;
  crt::srand(static_cast<unsigned int>((seed_ * 1000000u) % 65535u));

  float minimum = 0.0f, maximum = 0.0f, standard = 0.0f;
  GetDurations(&minimum, &maximum, &standard);

  float wanted = 0.0f;
  HRESULT wantedResult = prefs->GetDuration(&wanted);
  float duration = standard;
  if ((preferenceFlags_ & kPrefUseWantedDuration) && SUCCEEDED(wantedResult)) {
    duration = wanted;
    if (duration < minimum) duration = minimum;
    if (duration > maximum) duration = maximum;
  }

  if (IMusicData* music = music_.Get()) {
    if (music->GetTrackCount() > 0) {
      music->SetDuration(duration);
    } else {
      music->SetSilentDuration(duration);
    }
  }

  (void)ReadUserPrefs();
  return S_OK;
}

// ---- Construction and render frames ----------------------------------------------------------

void StyleBase::ProgressTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (!user) return;
  const StyleBase* self = reinterpret_cast<const StyleBase*>(user);
  ComPtr<IVXStyleEvent> sink = self->HeldSink();
  if (!sink) return;
  int progress = 0, total = 0;
  {
    auto state = LockProgressState();
    progress = state->Progress();
    total = state->Total();
  }
  sink->Fire(progress, total);
}

ComPtr<IVXStyleEvent> StyleBase::HeldSink() const {
  std::lock_guard<std::mutex> lock(sinkLock_);
  return sink_;
}

UINT StyleBase::StartProgressTimer() {
  return timeSetEvent(ProgressTimerPeriod(), kTimerResolution, &StyleBase::ProgressTimerProc,
                      reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
}

void StyleBase::StopProgressTimer(UINT timerId) {
  if (timerId != 0) timeKillEvent(timerId);
}

void StyleBase::FireLast(HRESULT result) const {
  ComPtr<IVXStyleEvent> sink = HeldSink();
  if (!sink) return;
  if (result == S_OK) {
    sink->Fire(100, 100);
  } else {
    sink->Fire(0, 0);
  }
}

HRESULT StyleBase::ConstructVexal(IVXAppInfo* pAppInfo, IAMTimeline*) {
  // What an earlier call left is not this call's.
  SetErrorInfo(0, nullptr);
  if (!pAppInfo) return E_POINTER;
  timeline_.reset();
  constructionRemarks_.clear();
  UpdateStyleData(pAppInfo);

  // A failure of any step leaves its reason for the host: the code alone (E_OUTOFMEMORY here)
  // would not say what ran short.
  std::string failure;
  const HRESULT prepared = RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    try {
      if (HRESULT hr = PrepareMediaData(pAppInfo); FAILED(hr)) return hr;
      timeline_ = std::make_unique<destl::TimeLine>();
      return S_OK;
    } catch (...) {
      failure = FailureReason(std::current_exception());
      throw;
    }
  });
  if (FAILED(prepared)) {
    LeaveErrorInfo(failure);
    return prepared;
  }

  UINT timer = StartProgressTimer();
  constructing_ = true;
  const HRESULT result = RunComMethod(kConstructionCodes, [&] {
    try {
      Construct(appInfo_, &music_, &video_, &preferenceFlags_, &makeStatus_, timeline_.get());
    } catch (...) {
      failure = FailureReason(std::current_exception());
      throw;
    }
  });
  constructing_ = false;
  StopProgressTimer(timer);
  LeaveErrorInfo(FAILED(result) ? failure : std::string());
  FireLast(result);
  return result;
}

HRESULT StyleBase::InterfaceSupportsErrorInfo(REFIID riid) { return riid == IID_IVXStyle ? S_OK : S_FALSE; }

void StyleBase::RequireDataFolder() const {
  if (std::string missing = MissingDataFolder(dataFolder_); !missing.empty()) throw DataFileError(missing);
}

void StyleBase::Remark(const std::string& line) {
  std::vector<std::string>& remarks = constructing_ ? constructionRemarks_ : setupRemarks_;
  for (const std::string& r : remarks)
    if (r == line) return;
  remarks.push_back(line);
}

void StyleBase::LeaveErrorInfo(const std::string& failure) const noexcept {
  try {
    std::vector<std::string> lines;
    if (!failure.empty()) {
      lines.push_back(failure);
    } else {
      lines = setupRemarks_;
      lines.insert(lines.end(), constructionRemarks_.begin(), constructionRemarks_.end());
    }
    LeaveErrorText(lines, std::wstring(internalName_.View()), IID_IVXStyle);
  } catch (const std::bad_alloc&) {
    // No memory for the text: the host is left the result code alone.
  }
}

HRESULT StyleBase::SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) {
  if (!timeline_) return E_POINTER;
  timeline_->SetFormat(videoFormat, audioFormat);
  return S_OK;
}

HRESULT StyleBase::ProcessVexalTimeLine(IVXAppInfo* pAppInfo, IAMTimeline** ppTimeline, LONG* pPreview) {
  if (!ppTimeline) return E_POINTER;
  if (*ppTimeline) {
    IAMTimeline* previous = *ppTimeline;
    *ppTimeline = nullptr;
    previous->Release();
  }
  if (!pAppInfo || !pPreview || !timeline_) return E_POINTER;
  UpdateStyleData(pAppInfo);

  UINT timer = StartProgressTimer();
  const HRESULT result = RunComMethod(AnyExceptionAs(E_UNEXPECTED), [&] {
    const HRESULT rendered = timeline_->Render(ppTimeline, *pPreview != 0);
    if (!*ppTimeline) return E_FAIL;
    // A group that could not be made (a movie without its video, say) is a failed render, not a
    // timeline to hand over as a success.
    return FAILED(rendered) ? rendered : S_OK;
  });
  // A timeline, whole or half-made, is not handed over with a failure.
  if (FAILED(result) && *ppTimeline) {
    (*ppTimeline)->Release();
    *ppTimeline = nullptr;
  }
  StopProgressTimer(timer);
  FireLast(result);
  return result;
}

HRESULT StyleBase::GetPostMakeStatus(_VX_VEXAL_MAKE_STATUS* pVXStat) {
  if (!pVXStat) return E_POINTER;
  *pVXStat = static_cast<_VX_VEXAL_MAKE_STATUS>(makeStatus_);
  return S_OK;
}

HRESULT StyleBase::CancelConstruction() {
  LockProgressState()->RequestCancel();
  return S_OK;
}

// ---- Progress sink ---------------------------------------------------------------------------

HRESULT StyleBase::Advise(IVXStyleEvent* sink, ULONG* dwCookie) {
  if (!dwCookie) return E_POINTER;
  ComPtr<IVXStyleEvent> incoming(sink);
  {
    std::lock_guard<std::mutex> lock(sinkLock_);
    sink_.Swap(incoming);
  }
  // `incoming` now holds the previous sink; it is released here, outside the lock.
  incoming.Reset();
  *dwCookie = kAdviseCookie;
  return S_OK;
}

HRESULT StyleBase::UnAdvise(ULONG dwCookie) {
  if (dwCookie != kAdviseCookie) return S_OK;
  ComPtr<IVXStyleEvent> previous;
  {
    std::lock_guard<std::mutex> lock(sinkLock_);
    sink_.Swap(previous);
  }
  previous.Reset();
  return S_OK;
}

// ---- Details, locale, capabilities -----------------------------------------------------------

HRESULT StyleBase::SetLocale(ULONG locale) {
  SetCurrentLocale(&locale);
  return S_OK;
}

HRESULT StyleBase::GetLocale(ULONG* pLocale) {
  if (!pLocale) return E_POINTER;
  *pLocale = GetCurrentLocale();
  return S_OK;
}

HRESULT StyleBase::GetLocaleList(ULONG*, UINT*) { return E_NOTIMPL; }

HRESULT StyleBase::GetStyleDetails(UINT* pStyleID, BSTR* pInternalName, BSTR* pLocName, BSTR* pLocDesc,
                                   BSTR* pIconPath, BSTR* pSampleVexalPath) {
  // Everything is made here first and handed over only when all of it was made: a failed
  // allocation leaves every text output null and nothing allocated behind.
  BSTR* const texts[] = {pInternalName, pLocName, pLocDesc, pIconPath, pSampleVexalPath};
  for (BSTR* out : texts) {
    if (out) *out = nullptr;
  }
  UINT id = 0;
  Bstr made[5];
  const HRESULT madeAll = RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    const std::string internal = WideToMultiByte(internalName_.View(), CP_ACP).value_or(std::string());
    id = StyleNumber(internal);
    MakeDetailTexts(internal, texts, made);
  });
  if (FAILED(madeAll)) return madeAll;
  // Each asked-for text exists (the internal name unless the style has none); a null one is a
  // string that could not be allocated.
  for (size_t i = 0; i < 5; ++i) {
    if (texts[i] && !made[i].Get() && (i != 0 || internalName_.Get())) return E_OUTOFMEMORY;
  }
  if (pStyleID) *pStyleID = id;
  for (size_t i = 0; i < 5; ++i) {
    if (texts[i]) *texts[i] = made[i].Detach();
  }
  return S_OK;
}

void StyleBase::MakeDetailTexts(const std::string& internal, BSTR* const (&texts)[5], Bstr (&made)[5]) {
  if (texts[0]) made[0] = Bstr::Adopt(internalName_.Copy());
  if (texts[1]) name_.GetText(made[1].ReleaseAndGetAddressOf());
  if (texts[2]) description_.GetText(made[2].ReleaseAndGetAddressOf());
  if (!texts[3] && !texts[4]) return;
  // The folder as the system reports the module's path now; the files lie in the data folder and
  // are named after the style.
  const std::string stem = ThisModule().folder + internal + kSeparator + internal;
  if (texts[3]) made[3] = AnsiToBstr(stem + ".bmp");
  if (texts[4]) made[4] = AnsiToBstr(stem + ".wmv");
}

HRESULT StyleBase::GetDefaultText(BSTR* pTitleIntName, BSTR* pCreditsIntName) {
  bool titleOk = CopyOut(titleTextName_, pTitleIntName);
  bool creditsOk = CopyOut(creditsTextName_, pCreditsIntName);
  if (titleOk && creditsOk) return S_OK;
  // Nothing half-delivered on failure.
  if (pTitleIntName) {
    SysFreeString(*pTitleIntName);
    *pTitleIntName = nullptr;
  }
  if (pCreditsIntName) {
    SysFreeString(*pCreditsIntName);
    *pCreditsIntName = nullptr;
  }
  return E_OUTOFMEMORY;
}

HRESULT StyleBase::GetCapabilities(ULONG* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = capabilities_;
  return S_OK;
}

HRESULT StyleBase::GetCapabilityParam(_VX_STYLE_CAPABILITY, double*, double*) { return S_FALSE; }

HRESULT StyleBase::GetDataDllVersion(LONG* pVersion) {
  if (!pVersion) return E_POINTER;
  *pVersion = version_;
  return S_OK;
}

HRESULT StyleBase::GetShuffle(double* pShuffle) {
  if (!pShuffle) return E_POINTER;
  *pShuffle = shuffle_;
  return S_OK;
}

}  // namespace style

void testseams::SetProgressTimerPeriod(unsigned milliseconds) {
  style::g_timerPeriod.store(milliseconds == 0 ? style::StyleBase::kDefaultTimerPeriod : milliseconds);
}
