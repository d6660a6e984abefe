/*
 * Turns a video file into a JPEG poster in one chain: open, probe, choose the video stream, decode
 * to the first frame, scale to RGB, write. Demuxing and decoding go through one process-wide table
 * of function pointers, filled on first use, and a failure to fill it ends the job before any
 * pointer is called. Smart pointers own the FFmpeg objects, so an early return releases them. An
 * interruption is looked for between stages, inside blocking reads and between JPEG rows, and is
 * reported as such rather than as the failure of a step.
 */
#include "ffmpeg_poster_extractor.h"

#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace host {
namespace {

constexpr int kMaxPackets = 512;  // a first frame that needs more is not a poster

// The demuxers and decoders are loaded with the first poster, not at every
// start of the program: libavformat and libavcodec bring some eighty codec
// and container libraries whose loading and relocation took a third of the
// time before the first frame. libavutil and libswscale stay linked (the
// application's face photos use them too).
struct FfmpegCalls {
  // decltype takes each signature from the FFmpeg headers, so a call through the table is
  // type-checked like a direct one.
  decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  std::string failure;  // empty when every call was found
};

// Only the first missing name is recorded; later lookups go on but do not overwrite it.
template <typename Function>
void Resolve(void* library, const char* name, Function*& into, std::string& failure) {
  into = reinterpret_cast<Function*>(dlsym(library, name));
  if (!into && failure.empty()) failure = std::string("dlsym ") + name;
}

// Kept loaded to the end of the process.
FfmpegCalls LoadFfmpeg() {
  FfmpegCalls calls;
  // The major version comes from the headers compiled against, because the code also reads and
  // writes FFmpeg structs directly and their layout must match the loaded library. RTLD_NOW makes
  // unresolved symbols fail here and not in the middle of a job.
  void* format = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  if (!format || !codec) {
    calls.failure = format ? "dlopen libavcodec" : "dlopen libavformat";
    return calls;
  }
  Resolve(format, "avformat_alloc_context", calls.avformat_alloc_context, calls.failure);
  Resolve(format, "avformat_open_input", calls.avformat_open_input, calls.failure);
  Resolve(format, "avformat_close_input", calls.avformat_close_input, calls.failure);
  Resolve(format, "avformat_find_stream_info", calls.avformat_find_stream_info, calls.failure);
  Resolve(format, "av_find_best_stream", calls.av_find_best_stream, calls.failure);
  Resolve(format, "av_read_frame", calls.av_read_frame, calls.failure);
  Resolve(codec, "avcodec_alloc_context3", calls.avcodec_alloc_context3, calls.failure);
  Resolve(codec, "avcodec_free_context", calls.avcodec_free_context, calls.failure);
  Resolve(codec, "avcodec_parameters_to_context", calls.avcodec_parameters_to_context, calls.failure);
  Resolve(codec, "avcodec_open2", calls.avcodec_open2, calls.failure);
  Resolve(codec, "avcodec_send_packet", calls.avcodec_send_packet, calls.failure);
  Resolve(codec, "avcodec_receive_frame", calls.avcodec_receive_frame, calls.failure);
  Resolve(codec, "av_packet_alloc", calls.av_packet_alloc, calls.failure);
  Resolve(codec, "av_packet_free", calls.av_packet_free, calls.failure);
  Resolve(codec, "av_packet_unref", calls.av_packet_unref, calls.failure);
  return calls;
}

const FfmpegCalls& Ffmpeg() {
  // Initialised once, even when several threads arrive together. A failed load is kept as well, so
  // later posters report the same failure without another attempt.
  static const FfmpegCalls calls = LoadFfmpeg();
  return calls;
}

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { Ffmpeg().avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { Ffmpeg().avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { Ffmpeg().av_packet_free(&p); }
};
struct ScaleCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Negative FFmpeg codes wrap into the unsigned field: AVERROR(ENOMEM), -12 on Linux, arrives as
// 0xFFFFFFF4.
PosterOutcome Failure(const char* step, int code) { return StepFailure(step, static_cast<uint32_t>(code)); }
PosterOutcome Interrupted() { return StepFailure("interrupted", kStepAborted); }

// FFmpeg's blocking reads ask this whether to give up.
int InterruptCallback(void* request) { return static_cast<const PosterRequest*>(request)->Interrupted() ? 1 : 0; }

// Reads packets of the stream until the decoder gives its first frame;
// AVERROR_EXIT when the job is interrupted.
int DecodeFirstFrame(const PosterRequest& request, AVFormatContext* format, AVCodecContext* codec, int stream,
                     AVFrame* frame) {
  std::unique_ptr<AVPacket, PacketCloser> packet(Ffmpeg().av_packet_alloc());
  if (!packet) return AVERROR(ENOMEM);
  // The limit counts packets of all streams, audio included, not just those of the video.
  for (int read = 0; read < kMaxPackets; ++read) {
    if (request.Interrupted()) return AVERROR_EXIT;
    int status = Ffmpeg().av_read_frame(format, packet.get());
    // Any read error comes here, not only the end of the file. A null packet starts draining, so a
    // short clip whose only frame is still held in the decoder yields it.
    if (status < 0) {
      Ffmpeg().avcodec_send_packet(codec, nullptr);  // end of file: drain what the decoder holds
      return Ffmpeg().avcodec_receive_frame(codec, frame);
    }
    if (packet->stream_index == stream) {
      status = Ffmpeg().avcodec_send_packet(codec, packet.get());
      // The decoder keeps its own reference to what it needs, so the packet is released at once
      // and can be filled again by the next read.
      Ffmpeg().av_packet_unref(packet.get());
      // EAGAIN here means that output has to be fetched first, which the next call does.
      if (status < 0 && status != AVERROR(EAGAIN)) return status;
      status = Ffmpeg().avcodec_receive_frame(codec, frame);
      // EAGAIN now means that the decoder wants more packets. Everything else ends the search, be
      // it 0 for a frame or a real error.
      if (status != AVERROR(EAGAIN)) return status;
    } else {
      Ffmpeg().av_packet_unref(packet.get());
    }
  }
  return AVERROR_EOF;
}

struct JpegError {
  // Has to stay the first member: libjpeg hands back a pointer to the manager, and OnJpegError
  // casts it to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process, so
// control jumps back into WriteJpeg.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Writes packed RGB rows; false on any libjpeg or file error and when the job
// is interrupted between two rows.
bool WriteJpeg(const PosterRequest& request, const uint8_t* rgb, int stride, uint32_t width, uint32_t height) {
  const char* path = request.dest.c_str();
  const int quality = request.quality;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  // Set before the first libjpeg call that can fail. file is not assigned after this point, so it
  // is still valid after the jump; no object with a destructor may be created below, since longjmp
  // would skip it.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Derives its defaults from in_color_space, which must be set before; the quality has to follow,
  // or it would be overwritten.
  jpeg_set_defaults(&info);
  // Zero or a negative quality leaves libjpeg's default; values above 100 are clamped.
  if (quality > 0) jpeg_set_quality(&info, quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    if (request.Interrupted()) {
      jpeg_destroy_compress(&info);
      std::fclose(file);
      return false;
    }
    // The size_t product avoids int overflow on large images. libjpeg only reads the row, but its
    // type is not const. Writing the row advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<uint8_t*>(rgb + size_t(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffered bytes may fail to reach the disk only at closing, so that result counts too.
  return std::fclose(file) == 0;
}

}  // namespace

PosterOutcome FfmpegPosterExtractor::Extract(const PosterRequest& request) {
  // Must come first: after a failed load, pointers in the table may be null.
  if (const std::string& failure = Ffmpeg().failure; !failure.empty()) return StepFailure(failure, kStepFailed);
  // Only the local file protocol: the path is never read as a URL or a device.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // Allocated here and not by avformat_open_input, because the interrupt callback has to be in
  // place before opening starts to read.
  AVFormatContext* opened = Ffmpeg().avformat_alloc_context();
  if (!opened) {
    av_dict_free(&options);
    return Failure("avformat_alloc_context", AVERROR(ENOMEM));
  }
  // Reading and probing stop when the channel closes.
  opened->interrupt_callback = AVIOInterruptCB{InterruptCallback, const_cast<PosterRequest*>(&request)};
  // The "file:" prefix keeps a name with a colon, such as "clip:1.mp4", from being parsed as a
  // protocol. On failure this call frees the context itself, so the smart pointer takes over only
  // after success.
  int status = Ffmpeg().avformat_open_input(&opened, ("file:" + request.src).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (status < 0) return request.Interrupted() ? Interrupted() : Failure("avformat_open_input", status);
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (request.Interrupted()) return Interrupted();
  if ((status = Ffmpeg().avformat_find_stream_info(format.get(), nullptr)) < 0) {
    if (request.Interrupted()) return Interrupted();
    return Failure("avformat_find_stream_info", status);
  }
  const AVCodec* decoder = nullptr;
  // Passing the decoder makes the search pick a stream that can be decoded and return its decoder
  // along with the index.
  const int stream = Ffmpeg().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0) return Failure("av_find_best_stream(video)", stream);

  std::unique_ptr<AVCodecContext, CodecCloser> codec(Ffmpeg().avcodec_alloc_context3(decoder));
  if (!codec) return Failure("avcodec_alloc_context3", AVERROR(ENOMEM));
  if ((status = Ffmpeg().avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar)) < 0) {
    return Failure("avcodec_parameters_to_context", status);
  }
  // Frame threading would take in several packets before the first picture comes out, and only one
  // is wanted. It has to be set before avcodec_open2.
  codec->thread_count = 1;
  if ((status = Ffmpeg().avcodec_open2(codec.get(), decoder, nullptr)) < 0) return Failure("avcodec_open2", status);

  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!frame) return Failure("av_frame_alloc", AVERROR(ENOMEM));
  if ((status = DecodeFirstFrame(request, format.get(), codec.get(), stream, frame.get())) < 0) {
    if (request.Interrupted()) return Interrupted();
    return StepFailure("ReadSample: no video sample", kStepFailed);
  }
  if (frame->width <= 0 || frame->height <= 0) return Failure("frame size", 0);

  const PosterSize size = ScaledPosterSize(frame->width, frame->height, request.maxWidth);
  std::unique_ptr<SwsContext, ScaleCloser> scaler(
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), size.width, size.height,
                     AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return StepFailure("sws_getContext", kStepFailed);
  // Three bytes per pixel without padding: a 320 by 180 poster has a stride of 960 and a buffer of
  // 172800 bytes. WriteJpeg steps through the rows by the same stride.
  const int stride = static_cast<int>(size.width) * 3;
  std::vector<uint8_t> rgb(size_t(stride) * size.height);
  // Packed RGB uses a single plane, so the other three stay empty.
  uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (request.Interrupted()) return Interrupted();
  if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
    return StepFailure("sws_scale", kStepFailed);
  }
  if (!WriteJpeg(request, rgb.data(), stride, size.width, size.height)) {
    // WriteJpeg returns false for an interruption as well as for an error; asking the request
    // again tells them apart.
    return request.Interrupted() ? Interrupted() : StepFailure("jpeg_write", kStepFailed);
  }
  return PosterOutcome{true, size.width, size.height, {}};
}

}  // namespace host
