// The media detector on any bytes: the file is opened as a clip would be (a text style's
// background video reaches it), then every stream's type, length and frame rate are asked for.
// An answer that says a stream has a length must give a finite one, and the open
// must stay within the detector's bound on what it allocates (libFuzzer's -rss_limit_mb and
// -malloc_limit_mb catch a file that makes it allocate what its header claims).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzScratch.h"
#include "platform/des/Des.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::Scratch::Write("clip.avi", data, size);
  ComPtr<IMediaDet> det;
  if (FAILED(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                              reinterpret_cast<void**>(det.ReleaseAndGetAddressOf()))))
    std::abort();
  Bstr name(std::wstring(path.begin(), path.end()));
  if (FAILED(det->put_Filename(name.Get()))) return 0;
  LONG streams = 0;
  if (FAILED(det->get_OutputStreams(&streams)) || streams <= 0) std::abort();
  for (LONG i = 0; i < streams; ++i) {
    if (FAILED(det->put_CurrentStream(i))) std::abort();
    GUID type{};
    if (FAILED(det->get_StreamType(&type))) std::abort();
    double length = 0;
    if (SUCCEEDED(det->get_StreamLength(&length)) && !std::isfinite(length)) std::abort();
    double rate = 0;
    det->get_FrameRate(&rate);
  }
  return 0;
}
