/*
 * Maps ids to textures and copies their current frames out on request. One mutex guards the map
 * and the listener; the listener and the unregister callback run outside it, the producer's frame
 * callbacks inside it.
 */
#include "engine/texture_registrar.h"

#include <cstring>

namespace engine {

int64_t TextureRegistrar::RegisterTexture(PixelBufferTexture* texture) {
  if (!texture) return -1;
  std::lock_guard lock(mutex_);
  int64_t id = nextId_++;
  // Only the pointer is stored, so the texture must stay alive until it is unregistered.
  textures_[id] = texture;
  return id;
}

bool TextureRegistrar::MarkTextureFrameAvailable(int64_t textureId) {
  FrameListener listener;
  {
    std::lock_guard lock(mutex_);
    if (!textures_.count(textureId)) return false;
    listener = listener_;
  }
  // Called without the lock, so the listener may call CopyFrame straight away.
  if (listener) listener(textureId);
  return true;
}

bool TextureRegistrar::UnregisterTexture(int64_t textureId, std::function<void()> callback) {
  bool removed;
  {
    std::lock_guard lock(mutex_);
    removed = textures_.erase(textureId) > 0;
  }
  // CopyFrame holds the lock throughout, so no copy still uses the texture by now and the owner
  // may free it. The callback also runs for an unknown id.
  if (callback) callback();
  return removed;
}

bool TextureRegistrar::CopyFrame(int64_t textureId, size_t width, size_t height, std::vector<uint8_t>& out,
                                 size_t& outWidth, size_t& outHeight) {
  std::lock_guard lock(mutex_);  // held so the texture cannot be unregistered mid-copy
  auto it = textures_.find(textureId);
  if (it == textures_.end()) return false;
  // The producer is called with the lock held and must not call back into the registrar, which
  // would deadlock.
  const PixelBuffer* frame = it->second->CopyPixelBuffer(width, height);
  if (!frame) return false;
  const bool copied = frame->buffer && frame->width > 0 && frame->height > 0;
  if (copied) {
    // Rows are taken as tightly packed at 4 bytes a pixel: a 2 by 1 frame gives 8 bytes.
    out.resize(frame->width * frame->height * 4);
    std::memcpy(out.data(), frame->buffer, out.size());
    outWidth = frame->width;
    outHeight = frame->height;
  }
  if (frame->release_callback) frame->release_callback(frame->release_context);
  return copied;
}

void TextureRegistrar::SetFrameListener(FrameListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

size_t TextureRegistrar::count() const {
  std::lock_guard lock(mutex_);
  return textures_.size();
}

}  // namespace engine
