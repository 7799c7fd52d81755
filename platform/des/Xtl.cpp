/*
 * Renders a timeline built by this library as an XML document. WriteXtl turns the interface into a
 * DesTimeline through DesTimelineOf, and Writer then walks the groups depth first. For each node
 * it builds the whole attribute string first and then writes the element, with children in a fixed
 * order: params, effects, transitions, then layers and sources. Escape, Seconds, Number and
 * ValueText turn values into attribute text. WriteXtlFile renders the whole document to a string
 * before it opens the file.
 */
#include "platform/des/Xtl.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/des/DesNodes.h"
#include "platform/win32/CodePage.h"

namespace {

// Attribute text: markup characters and tab, line feed and carriage return as references. The
// other control characters cannot appear in an XML 1.0 document at all, not even as references,
// so each becomes U+FFFD and the document stays readable.
std::string Escape(std::string_view s) {
  std::string out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Tab, line feed and carriage return fall to the next branch; any other byte below 0x20
        // becomes the three UTF-8 bytes of U+FFFD. Bytes of 0x80 and up go to the last branch
        // unchanged, so multi-byte UTF-8 sequences stay whole.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else if (c < 0x20) {
          // For example, a tab (0x09) becomes "&#x9;" and a line feed becomes "&#xA;".
          char buf[8];
          std::snprintf(buf, sizeof buf, "&#x%X;", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

// 100-ns units as exact decimal seconds: 15000000 -> "1.5", -2500000 -> "-0.25".
std::string Seconds(REFERENCE_TIME t) {
  bool negative = t < 0;
  // The negation is done in unsigned arithmetic, so even the most negative REFERENCE_TIME has a
  // defined magnitude (2^63) and does not overflow.
  unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(t) : static_cast<unsigned long long>(t);
  std::string s = std::to_string(u / 10000000ull);
  unsigned long long frac = u % 10000000ull;
  if (frac) {
    char buf[8];
    // Zero-padding to seven digits keeps leading zeros in the fraction. For example, frac 500
    // gives "0000500", which trims to "00005" and is written as ".00005". The buffer holds the
    // seven digits and the terminator.
    std::snprintf(buf, sizeof buf, "%07llu", frac);
    std::string f(buf);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

template <class F>
std::string Number(F v) {
  char buf[64];
  // to_chars without a precision writes the shortest text that reads back to the same value, so
  // 25.0 gives "25" and 29.97 gives "29.97". 64 bytes is enough for any float or double.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const char* VtName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R4: return "R4";
    case VT_R8: return "R8";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "BOOL";
    case VT_UI4: return "UI4";
    case VT_INT: return "INT";
    case VT_UINT: return "UINT";
    case VT_DISPATCH: return "DISPATCH";
    case VT_UNKNOWN: return "UNKNOWN";
  }
  // For a type not listed here, VtAttr writes the numeric VARTYPE instead.
  return nullptr;
}

std::string ValueText(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return std::to_string(v.iVal);
    case VT_I4: return std::to_string(v.lVal);
    case VT_INT: return std::to_string(v.intVal);
    case VT_UI4: return std::to_string(v.ulVal);
    case VT_UINT: return std::to_string(v.uintVal);
    case VT_R4: return Number(v.fltVal);
    case VT_R8: return Number(v.dblVal);
    // Any nonzero boolVal is written as "-1", the VARIANT_TRUE value.
    case VT_BOOL: return v.boolVal ? "-1" : "0";
    case VT_BSTR: return WideToUtf8Lossy(BstrView(v.bstrVal));
    // Types with no text form give an empty value; the vt attribute still records what the type
    // was.
    default: return "";
  }
}

std::string SubtypeName(const GUID& g) {
  if (g == MEDIASUBTYPE_RGB8) return "RGB8";
  if (g == MEDIASUBTYPE_RGB555) return "RGB555";
  if (g == MEDIASUBTYPE_RGB565) return "RGB565";
  if (g == MEDIASUBTYPE_RGB24) return "RGB24";
  if (g == MEDIASUBTYPE_RGB32) return "RGB32";
  if (g == MEDIASUBTYPE_ARGB32) return "ARGB32";
  if (g == MEDIASUBTYPE_PCM) return "PCM";
  // A subtype not named above is written as its GUID string.
  return GuidToString(g);
}

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void Timeline(const DesTimeline& t) {
    // Assigning rather than appending replaces whatever the target string held before.
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string attrs;
    if (t.HasDefaultFPS()) Attr(attrs, "defaultfps", Number(t.DefaultFPS()));
    // A timeline with no groups becomes one self-closing element.
    if (t.Groups().empty()) {
      out_ += "<timeline" + attrs + "/>\n";
      return;
    }
    out_ += "<timeline" + attrs + ">\n";
    for (const DesNode* g : t.Groups()) Node(*g, 1);
    out_ += "</timeline>\n";
  }

 private:
  static void Attr(std::string& attrs, const char* name, const std::string& value) {
    attrs += ' ';
    attrs += name;
    attrs += "=\"";
    attrs += Escape(value);
    attrs += '"';
  }

  void Indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

  static const char* ElementName(TIMELINE_MAJOR_TYPE t) {
    switch (t) {
      case TIMELINE_MAJOR_TYPE_GROUP: return "group";
      case TIMELINE_MAJOR_TYPE_COMPOSITE: return "composite";
      case TIMELINE_MAJOR_TYPE_TRACK: return "track";
      case TIMELINE_MAJOR_TYPE_SOURCE: return "clip";
      case TIMELINE_MAJOR_TYPE_TRANSITION: return "transition";
      case TIMELINE_MAJOR_TYPE_EFFECT: return "effect";
    }
    return "node";
  }

  static void GroupAttrs(std::string& a, const DesNode& n) {
    if (const AM_MEDIA_TYPE* mt = n.MediaType()) {
      if (mt->majortype == MEDIATYPE_Video)
        Attr(a, "type", "video");
      else if (mt->majortype == MEDIATYPE_Audio)
        Attr(a, "type", "audio");
      else
        Attr(a, "type", GuidToString(mt->majortype));
      if (mt->subtype != GUID_NULL) Attr(a, "subtype", SubtypeName(mt->subtype));
      // A missing or zero-length format block gives format="none" and no size attributes.
      if (!mt->pbFormat || !mt->cbFormat) {
        Attr(a, "format", "none");
      } else if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER vih;
        // Copying into a local reads the header without relying on how pbFormat is aligned. The
        // size check above keeps the read inside cbFormat.
        std::memcpy(&vih, mt->pbFormat, sizeof vih);
        Attr(a, "width", std::to_string(vih.bmiHeader.biWidth));
        Attr(a, "height", std::to_string(vih.bmiHeader.biHeight));
        Attr(a, "bitdepth", std::to_string(vih.bmiHeader.biBitCount));
        Attr(a, "frametime", Seconds(vih.AvgTimePerFrame));
      } else if (mt->formattype == FORMAT_WaveFormatEx && mt->cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wf;
        std::memcpy(&wf, mt->pbFormat, sizeof wf);
        Attr(a, "samplingrate", std::to_string(wf.nSamplesPerSec));
        Attr(a, "channels", std::to_string(wf.nChannels));
        Attr(a, "bits", std::to_string(wf.wBitsPerSample));
      } else {
        Attr(a, "format", GuidToString(mt->formattype));
        Attr(a, "formatsize", std::to_string(mt->cbFormat));
      }
    }
    if (n.HasOutputFPS()) Attr(a, "framerate", Number(n.OutputFPS()));
    if (n.HasPreviewMode()) Attr(a, "previewmode", n.PreviewMode() ? "1" : "0");
    if (n.HasOutputBuffering()) Attr(a, "buffering", std::to_string(n.OutputBuffering()));
  }

  void Node(const DesNode& n, int depth) {
    std::string a;
    if (n.Type() == TIMELINE_MAJOR_TYPE_GROUP) GroupAttrs(a, n);
    if (n.HasTimes()) {
      Attr(a, "start", Seconds(n.Start()));
      Attr(a, "stop", Seconds(n.Stop()));
    }
    if (n.HasMediaTimes()) {
      Attr(a, "mstart", Seconds(n.MediaStart()));
      Attr(a, "mstop", Seconds(n.MediaStop()));
    }
    if (n.HasMediaName()) Attr(a, "src", WideToUtf8Lossy(n.MediaName()));
    if (n.HasSubObject()) Attr(a, "clsid", GuidToString(n.SubObject()));
    if (n.HasUserID()) Attr(a, "userid", std::to_string(n.UserID()));
    if (n.HasSwapInputs()) Attr(a, "swapinputs", n.SwapInputs() ? "1" : "0");
    const std::vector<DesProperty>* props = n.Properties();
    // Properties() returns null for a setter that is not this library's own, so nothing can be
    // listed for it. A non-null but empty list is marked "empty" instead.
    if (n.Setter() && !props) Attr(a, "propertysetter", "foreign");
    if (props && props->empty()) Attr(a, "propertysetter", "empty");

    // An empty property list does not count as a child, so such a node still self-closes.
    bool hasChildren = (props && !props->empty()) || !n.Effects().empty() || !n.Transitions().empty() ||
                       !n.Layers().empty() || !n.Sources().empty();
    const char* name = ElementName(n.Type());
    Indent(depth);
    out_ += '<';
    out_ += name;
    out_ += a;
    if (!hasChildren) {
      out_ += "/>\n";
      return;
    }
    out_ += ">\n";
    // This order of children is the one the document promises: params, effects, transitions,
    // layers, sources.
    if (props)
      for (const DesProperty& p : *props) Param(p, depth + 1);
    for (const DesNode* e : n.Effects()) Node(*e, depth + 1);
    for (const DesNode* t : n.Transitions()) Node(*t, depth + 1);
    for (const DesNode* l : n.Layers()) Node(*l, depth + 1);
    for (const DesNode* s : n.Sources()) Node(*s, depth + 1);
    Indent(depth);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }

  void Param(const DesProperty& p, int depth) {
    std::string a;
    Attr(a, "name", WideToUtf8Lossy(p.name));
    if (p.dispID) Attr(a, "dispid", std::to_string(p.dispID));
    // All values of a property normally share one type; it is written once when they do.
    bool sameType = true;
    // For example, values typed I4, I4 put vt="I4" once on <param>, while I4 then R8 put a vt on
    // each value element. With no values, sameType stays true but no vt is written.
    for (const DesValue& v : p.values) sameType = sameType && v.value.Get().vt == p.values.front().value.Get().vt;
    if (sameType && !p.values.empty()) VtAttr(a, p.values.front().value.Get().vt);
    Indent(depth);
    out_ += "<param" + a + ">\n";
    for (const DesValue& v : p.values) {
      std::string va;
      Attr(va, "time", Seconds(v.time));
      Attr(va, "value", ValueText(v.value.Get()));
      if (!sameType) VtAttr(va, v.value.Get().vt);
      // Only DEXTERF_INTERPOLATE gives <linear>. Any other value besides DEXTERF_JUMP is written
      // as <at> with its number in an interp attribute.
      const char* tag = v.interp == DEXTERF_INTERPOLATE ? "linear" : "at";
      if (v.interp != DEXTERF_JUMP && v.interp != DEXTERF_INTERPOLATE) Attr(va, "interp", std::to_string(v.interp));
      Indent(depth + 1);
      out_ += '<';
      out_ += tag;
      out_ += va + "/>\n";
    }
    Indent(depth);
    out_ += "</param>\n";
  }

  static void VtAttr(std::string& a, VARTYPE vt) {
    const char* n = VtName(vt);
    Attr(a, "vt", n ? std::string(n) : std::to_string(vt));
  }

  std::string& out_;
};

}  // namespace

// The document is built in a local string and moved into `out` only once it is complete, so a
// throw during writing leaves `out` as it was.
HRESULT WriteXtl(IAMTimeline* timeline, std::string& out) {
  if (!timeline) return E_POINTER;
  const DesTimeline* t = DesTimelineOf(timeline);
  if (!t) return E_INVALIDARG;
  std::string doc;
  Writer(doc).Timeline(*t);
  out = std::move(doc);
  return S_OK;
}

HRESULT WriteXtlFile(IAMTimeline* timeline, const std::string& path) {
  std::string doc;
  HRESULT hr = WriteXtl(timeline, doc);
  if (FAILED(hr)) return hr;
  // Binary mode writes the line feeds byte for byte, and trunc replaces any existing file.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return E_FAIL;
  f.write(doc.data(), static_cast<std::streamsize>(doc.size()));
  // close() flushes the stream, so testing the stream after it also catches a failed write or
  // flush.
  f.close();
  return f ? S_OK : E_FAIL;
}
