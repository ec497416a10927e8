#include "tools/soundgen/ogg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "tools/soundgen/wav.h"

namespace soundgen {

namespace {

void AppendPage(std::vector<unsigned char>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::string WriteOggVorbis(const std::string& path, const Buffer& mono, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, quality) != 0) {
    vorbis_info_clear(&vi);
    return "libvorbis refuses mono " + std::to_string(kRate) + " Hz at quality " + std::to_string(quality);
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x534c5348);  // fixed serial: reproducible bytes

  std::vector<unsigned char> out;
  ogg_page page;
  ogg_packet id, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &id, &comments, &codebooks);
  ogg_stream_packetin(&os, &id);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // The headers end on a page of their own, as the Vorbis mapping asks.
  while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);

  constexpr size_t kChunk = 4096;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min(kChunk, mono.size() - at);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        // The WAV writer's 16-bit rounding, so the coded signal is the one
        // the loudness rules were checked on.
        const long v = std::lround(std::clamp(static_cast<double>(mono[at + i]), -1.0, 1.0) * 32767.0);
        buf[0][i] = static_cast<float>(v) / 32768.0f;
      }
      at += n;
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0: end of stream
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      // Everything handed over: what is left goes out on a last page.
      while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);
      eos = true;
    }
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return WriteFileAtomically(path, out);
}

}  // namespace soundgen
