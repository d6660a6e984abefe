#pragma once
// Pixel-buffer textures: a producer registers a texture whose callback hands out
// the current frame (RGBA, 8 bits per channel); consumers fetch frames by id
// after a frame-available mark.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

struct PixelBuffer {
  const uint8_t* buffer = nullptr;  // width * height * 4 bytes, owned by the producer
  size_t width = 0;
  size_t height = 0;
  // Called once the consumer has copied the frame (the producer may hold its
  // frame's lock until then, so the frame never changes mid-copy).
  void (*release_callback)(void* context) = nullptr;
  void* release_context = nullptr;
};

class PixelBufferTexture {
 public:
  // Called with the size the consumer would like; returns the frame or null.
  // A returned frame's release callback runs after the copy.
  using CopyBufferCallback = std::function<const PixelBuffer*(size_t width, size_t height)>;
  explicit PixelBufferTexture(CopyBufferCallback callback) : callback_(std::move(callback)) {}
  const PixelBuffer* CopyPixelBuffer(size_t width, size_t height) const { return callback_(width, height); }

 private:
  CopyBufferCallback callback_;
};

class TextureRegistrar {
 public:
  using FrameListener = std::function<void(int64_t textureId)>;

  virtual ~TextureRegistrar() = default;
  // The texture stays owned by the caller and must outlive its registration.
  // -1 when it cannot be registered.
  virtual int64_t RegisterTexture(PixelBufferTexture* texture);
  bool MarkTextureFrameAvailable(int64_t textureId);
  // The texture is no longer called once this returns; the callback runs then.
  bool UnregisterTexture(int64_t textureId, std::function<void()> callback = nullptr);

  // Consumer side: copies the current frame into `out` (RGBA); false when none.
  bool CopyFrame(int64_t textureId, size_t width, size_t height, std::vector<uint8_t>& out, size_t& outWidth,
                 size_t& outHeight);
  void SetFrameListener(FrameListener listener);
  size_t count() const;

 private:
  mutable std::mutex mutex_;
  int64_t nextId_ = 1;
  std::map<int64_t, PixelBufferTexture*> textures_;
  FrameListener listener_;
};

}  // namespace engine
