// JPEG decoding through libjpeg-turbo, with its error handler turned into status codes: the
// library reports a fatal error through error_exit, which here jumps back to the decoding
// function. The library only warns about damaged data and goes on with grey or garbled blocks;
// here such a warning ends the decoding at once: data that ends early (a premature end of the
// file, or of the entropy-coded data at a marker) is Truncated, a bad code is Corrupt. The system
// refusing the library memory is no property of the picture: it is thrown as std::bad_alloc once
// the library has let go of what it holds.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/imaging/Detail.h"

namespace imaging::detail {

namespace {

// Working memory libjpeg may take for one picture (progressive pictures keep all coefficients).
constexpr long kMaxJpegMemory = 512L * 1024 * 1024;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool truncated;    // with a jump back: Truncated, not Corrupt
  bool outOfMemory;  // with a jump back: the system refused the library memory
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->outOfMemory = JpegSystemRefusedMemory(err->pub.msg_code, err->pub.msg_parm.i[0]);
  std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  ++cinfo->err->num_warnings;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
      err->truncated = true;
      break;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      break;
    default:
      return;  // harmless: extraneous bytes between segments, unknown JFIF revisions, ...
  }
  // No row after this one is worth decoding; a header that claims a huge picture over a few
  // bytes of data stops here instead of producing rows of grey.
  std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}  // nothing is printed

// Segments the decoder passes over by their length without reading them: APP0 .. APP15, COM and
// DNL.
bool SkippedUnread(std::uint8_t marker) {
  return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC;
}

// The bytes the walk passes over at `at` (at least 4 bytes left) when no segment with a length
// starts there: 1 for a stray byte or a fill byte, 2 for a stuffed zero (FF 00, no marker: passed
// over with the stray bytes, as the decoder does) or a marker without a length; 0 at a marker
// with a length.
std::size_t BytesWithoutLength(const std::uint8_t* at) {
  if (at[0] != 0xFF) return 1;  // stray bytes between segments
  const std::uint8_t marker = at[1];
  if (marker == 0xFF) return 1;  // fill byte
  if (marker == 0x00) return 2;  // a stuffed zero
  if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) return 2;  // no length
  return 0;
}

// The length of the segment of `marker` whose length field is at `field`, counting the field
// itself; 0 when the decoder refuses it. The decoder takes a length below 2 (which cannot count
// its own two bytes) for an empty segment where it skips a segment's data unread (application
// blocks, comments and DNL); every other segment with such a length stops it.
std::size_t SegmentLength(std::uint8_t marker, const std::uint8_t* field) {
  const std::size_t length = static_cast<std::size_t>(field[0]) << 8 | field[1];
  if (length >= 2) return length;
  return SkippedUnread(marker) ? 2 : 0;
}

// Start of frame: C0 .. CF but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The size from the frame header whose marker is at `pos` and whose segment is `length` long.
ImageStatus ReadFrameHeader(const std::uint8_t* data, std::size_t size, std::size_t pos, std::size_t length,
                            int* width, int* height) {
  if (length < 7 || pos + 2 + length > size) return ImageStatus::Truncated;
  const std::uint8_t* f = data + pos + 4;
  const int h = f[1] << 8 | f[2];
  const int w = f[3] << 8 | f[4];
  if (w <= 0 || h <= 0) return ImageStatus::Corrupt;
  *width = w;
  *height = h;
  return ImageStatus::Ok;
}

// With a target size, the smallest DCT-domain scale of 1/8 .. 8/8 whose output covers it in both
// directions; without one, 8/8.
void ChooseScale(jpeg_decompress_struct& cinfo, int targetWidth, int targetHeight) {
  cinfo.scale_num = 8;
  cinfo.scale_denom = 8;
  if (targetWidth <= 0 || targetHeight <= 0) return;
  for (unsigned num = 1; num <= 8; ++num) {
    cinfo.scale_num = num;
    jpeg_calc_output_dimensions(&cinfo);
    if (static_cast<int>(cinfo.output_width) >= targetWidth && static_cast<int>(cinfo.output_height) >= targetHeight) {
      return;
    }
  }
}

// One row of CMYK as the common writers of CMYK JPEGs store it (inverted) to `channels`-byte RGB(A):
// R = C x K / 255, and so on.
void InvertedCmykToRgb(const std::uint8_t* row, JDIMENSION width, int channels, std::uint8_t* out) {
  for (JDIMENSION x = 0; x < width; ++x) {
    const unsigned c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
    std::uint8_t* p = out + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
    p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    if (channels == 4) p[3] = 255;
  }
}

// Hands the started decompressor's rows to the sink one by one, until the last or the first that
// cannot be read.
void StreamRows(jpeg_decompress_struct& cinfo, bool cmyk, int channels, RowSink& sink) {
  const JDIMENSION width = cinfo.output_width;
  const int components = cinfo.output_components;
  // Both buffers belong to the decompressor's pool and go with it.
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               width * static_cast<JDIMENSION>(components), 1);
  JSAMPARRAY converted =
      cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                        width * static_cast<JDIMENSION>(channels), 1)
           : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    const std::uint8_t* row = rows[0];
    if (cmyk) {
      InvertedCmykToRgb(row, width, channels, converted[0]);
      row = converted[0];
    }
    sink.Row(row);
  }
}

}  // namespace

// The library's memory manager reports every failed request as JERR_OUT_OF_MEMORY, with a number
// telling where: 0 (its own set-up), 2 (a small pool) and 4 (a large block) are the system's
// allocator refusing; the others are requests beyond the library's fixed limits or sizes that
// overflow, which depend on the picture alone. A picture larger than the library's working-memory
// limit is refused with another code (no backing store), as a picture too large for it.
bool JpegSystemRefusedMemory(int messageCode, int where) {
  if (messageCode != JERR_OUT_OF_MEMORY) return false;
  return where == 0 || where == 2 || where == 4;
}

ImageStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, int channels, int targetWidth, int targetHeight,
                       RowSink& sink) {
  if (channels != 3 && channels != 4) return ImageStatus::InvalidArgument;
  if (size < 4 || size > static_cast<std::size_t>(~0UL)) return ImageStatus::Corrupt;

  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.truncated = false;
  err.outOfMemory = false;
  // Everything read after a jump back lives in cinfo and err (not in registers of this frame).
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (err.outOfMemory) throw std::bad_alloc();
    return err.truncated ? ImageStatus::Truncated : ImageStatus::Corrupt;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return ImageStatus::Corrupt;
  }

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else {
    cinfo.out_color_space = channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
  }
  ChooseScale(cinfo, targetWidth, targetHeight);
  jpeg_start_decompress(&cinfo);

  // The sink may run out of memory: the decompressor is given back before that goes on.
  try {
    const ImageStatus begun =
        sink.Begin(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), channels);
    if (begun != ImageStatus::Ok) {
      jpeg_destroy_decompress(&cinfo);
      return begun;
    }
    StreamRows(cinfo, cmyk, channels, sink);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  const bool complete = cinfo.output_scanline == cinfo.output_height;
  if (complete) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return complete ? ImageStatus::Ok : ImageStatus::Corrupt;
}

ImageStatus JpegSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return ImageStatus::UnknownFormat;
  std::size_t pos = 2;
  while (pos + 4 <= size) {
    if (const std::size_t skip = BytesWithoutLength(data + pos)) {
      pos += skip;
      continue;
    }
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xD9 || marker == 0xDA) return ImageStatus::Corrupt;  // no frame header before data
    const std::size_t length = SegmentLength(marker, data + pos + 2);
    if (length == 0) return ImageStatus::Corrupt;
    if (IsFrameHeader(marker)) return ReadFrameHeader(data, size, pos, length, width, height);
    pos += 2 + length;
  }
  return ImageStatus::Truncated;
}

}  // namespace imaging::detail
