// The part of every style object that speaks to the host: what the host hands over (the
// application object, the analysis objects, the preference flags, the progress sink), the names
// and data folder derived from the module's own file, the style's details, durations and
// capabilities, and the frame of a construction and of a render (progress timer, exceptions
// turned into result codes, the last progress event).
//
// The construction itself is `Construct`, supplied by a derived class together with
// `IVXStyle::Initialize`, `SetShuffleAmount` and `ComputeDurations`. The reference count comes
// from `StyleObject<T>` (StyleObject.h), which wraps the most derived class; a derived class that
// answers further interfaces overrides `QueryStyleInterface`.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "construction/MusicData.h"
#include "construction/VideoData.h"
#include "framework/LocalizedText.h"
#include "interfaces/PreferenceFlags.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"
#include "platform/com/ErrorInfo.h"
#include "timeline/TimeLine.h"

namespace style {

class StyleBase : public IVXStyle, public ISupportErrorInfo {
 public:
  // ---- IVXStyle (Initialize is the derived class's) ----
  HRESULT UpdateStyleData(IVXAppInfo* pAppInfo) override;
  HRESULT GetDurations(float* pMinDur, float* pMaxDur, float* pDefaultDur) override;
  HRESULT ConstructVexal(IVXAppInfo* pAppInfo, IAMTimeline* pTimeline) override;
  HRESULT SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) override;
  HRESULT ProcessVexalTimeLine(IVXAppInfo* pAppInfo, IAMTimeline** ppTimeline, LONG* pPreview) override;
  HRESULT GetPostMakeStatus(_VX_VEXAL_MAKE_STATUS* pVXStat) override;
  HRESULT SetLocale(ULONG locale) override;
  HRESULT GetLocale(ULONG* pLocale) override;
  HRESULT GetLocaleList(ULONG* pLocales, UINT* pCount) override;
  HRESULT GetStyleDetails(UINT* pStyleID, BSTR* pInternalName, BSTR* pLocName, BSTR* pLocDesc, BSTR* pIconPath,
                          BSTR* pSampleVexalPath) override;
  HRESULT GetDefaultText(BSTR* pTitleIntName, BSTR* pCreditsIntName) override;
  HRESULT GetCapabilities(ULONG* pCapabilities) override;
  HRESULT GetCapabilityParam(_VX_STYLE_CAPABILITY capability, double* pParam1, double* pParam2) override;
  HRESULT GetDataDllVersion(LONG* pVersion) override;
  HRESULT GetShuffle(double* pShuffle) override;
  HRESULT Advise(IVXStyleEvent* sink, ULONG* dwCookie) override;
  HRESULT UnAdvise(ULONG dwCookie) override;
  HRESULT CancelConstruction() override;

  // ---- ISupportErrorInfo ----
  // S_OK for IVXStyle: ConstructVexal leaves the thread's error information (below).
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // Period of the progress timer in milliseconds, for every style object of the process; 1000
  // unless a test shortens it (testing/TestSeams.h).
  static UINT ProgressTimerPeriod();

  static constexpr UINT kDefaultTimerPeriod = 1000;   // ms
  static constexpr UINT kTimerResolution = 500;       // ms
  static constexpr ULONG kCapabilities = 0x65D;       // every _VX_STYLE_CAPABILITY value
  static constexpr float kMinDuration = 5.0f;         // seconds
  static constexpr float kMaxDuration = 59999.0f;     // seconds
  static constexpr ULONG kAdviseCookie = 1;


 protected:
  // Derives the names and the data folder from the module's own file.
  StyleBase();
  virtual ~StyleBase();
  StyleBase(const StyleBase&) = delete;
  StyleBase& operator=(const StyleBase&) = delete;

  // ---- Operations of the derived classes ----
  // Fetches the host's media and analysis objects for a construction and applies the seed and
  // the duration.
  virtual HRESULT PrepareMediaData(IVXAppInfo* appInfo);
  // The host's shuffle amount, already clamped to [0, 1].
  virtual void SetShuffleAmount(float amount) = 0;
  // Narrows min, max and default (which hold what the caller set on entry).
  virtual HRESULT ComputeDurations(IVXAppInfo* appInfo, float* minDuration, float* maxDuration,
                                   float* defaultDuration) = 0;
  // One construction into `timeline`; ends early by throwing CancelException or
  // InsufficientDiskSpaceError, and any other exception is a failure.
  virtual void Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                         ULONG* preferenceFlags, LONG* makeStatus, destl::TimeLine* timeline) = 0;
  // The interfaces the object answers: IUnknown and IVXStyle here. On success *ppv is set
  // without a reference (StyleObject adds it).
  virtual HRESULT QueryStyleInterface(REFIID riid, void** ppv);

  // The host's reference video and music durations (seconds), for ComputeDurations. Each is 0
  // unless its call succeeds; both are asked for, and the first failure code is the answer.
  static HRESULT ReadReferenceDurations(IVXAppInfo* appInfo, float* videoDuration, float* musicDuration);

  // The preference flags and, with bit 0x400, the shuffle amount from the host.
  HRESULT ReadUserPrefs();
  // Starts from 5 s .. 59999 s and lets ComputeDurations narrow the durations.
  HRESULT UpdateDurations();
  // The data folder followed by fileName (the folder alone for null).
  std::wstring GetDataPath(const wchar_t* fileName = nullptr) const;
  // Throws DataFileError naming the data folder when it is not there.
  void RequireDataFolder() const;

  // What the style's data lacks while the style goes on without it, one line for the user each.
  // A remark made outside a construction (while Initialize sets the style up) holds until the
  // next Initialize; one made by a construction, for that construction. The engine never writes
  // to the host's console: ConstructVexal leaves the remarks as the thread's error information
  // (its description, one remark a line) when it succeeds, and one line saying why when it fails
  // (the text of a DataFileError, an EngineFailure, an InsufficientDiskSpaceError or an
  // OutOfMemoryIn, or else the kind of failure); the host reads it with GetErrorInfo. Each line
  // is made printable there (LeaveErrorText), so a remark quotes a file's name as it is.
  void Remark(const std::string& line);
  void ClearSetupRemarks() { setupRemarks_.clear(); }
  const std::vector<std::string>& SetupRemarks() const { return setupRemarks_; }
  const std::vector<std::string>& ConstructionRemarks() const { return constructionRemarks_; }

  // The multimedia timer's callback: fires the stored progress to the sink. `user` is the style.
  static void ProgressTimerProc(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

  // The sink held now (with a reference of the caller's), or null.
  ComPtr<IVXStyleEvent> HeldSink() const;

  // ---- State ----
  int version_ = 1;                     // GetDataDllVersion
  ULONG capabilities_ = kCapabilities;  // GetCapabilities
  Bstr titleTextName_;                  // default title text style: T<name without its first character>Text
  Bstr creditsTextName_;                // the same text
  Bstr internalName_;                   // the module's file name without extension
  double shuffle_ = 0.0;                // GetShuffle; the host's amount goes to SetShuffleAmount instead
  LocalizedText name_;                  // display name; the style class binds its table
  LocalizedText description_;           // description; bound the same way
  // Seconds; 0 until the first UpdateStyleData.
  float defaultDuration_ = 0.0f;
  float minDuration_ = 0.0f;
  float maxDuration_ = 0.0f;
  ULONG seed_ = 0;  // the host's seed mod 1000, from the last preparation
  std::unique_ptr<destl::TimeLine> timeline_;  // of the last construction, also a stopped one
  IVXAppInfo* appInfo_ = nullptr;  // borrowed: the host keeps it alive while it uses the style
  constr::MusicData music_;        // the host's analysis objects of the current construction
  constr::VideoData video_;
  ULONG preferenceFlags_ = 0;  // IVXUserPrefs::GetFlags, from the last ReadUserPrefs
  LONG makeStatus_ = 0;        // _VX_VEXAL_MAKE_STATUS bits of the last construction that got that far
  std::wstring dataFolder_;    // <module folder>/<module name>/, ending with the path separator

  // Leaves `failure` (when not empty) or else the remarks as the thread's error information, or
  // none at all (also when memory runs short for the text).
  void LeaveErrorInfo(const std::string& failure) const noexcept;

 private:
  // The texts GetStyleDetails hands out, made into `made` for each non-null output in `texts`
  // (internal name, name, description, icon path, sample path); `internal` is the internal name
  // as narrow text.
  void MakeDetailTexts(const std::string& internal, BSTR* const (&texts)[5], Bstr (&made)[5]);

  // The second half of PrepareMediaData: seeds the C runtime's generator from the host's seed and
  // gives the music holder the construction's duration (the wanted one when the preferences ask
  // for it, clamped to the offered range; the default otherwise), then reads the preferences again.
  HRESULT ApplyConstructionPrefs(IVXAppInfo* appInfo);

  UINT StartProgressTimer();
  static void StopProgressTimer(UINT timerId);
  // The last event of a construction or render: (100, 100) on S_OK, (0, 0) otherwise.
  void FireLast(HRESULT result) const;

  std::vector<std::string> setupRemarks_;
  std::vector<std::string> constructionRemarks_;
  bool constructing_ = false;  // Remark adds to constructionRemarks_

  // Guards sink_ only. Never held while the host is called, so a sink may call back into the
  // style from Fire while the calling thread waits for the timer to stop.
  mutable std::mutex sinkLock_;
  ComPtr<IVXStyleEvent> sink_;
};

}  // namespace style
