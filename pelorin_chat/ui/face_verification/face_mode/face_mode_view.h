#pragma once
// What the face mode shows: the host's camera texture mirrored and scaled so
// the frame's height is the oval's diameter, the contour overlays, the oval
// overlay (FaceOverlayPainter), the green step flash, the prompt over the
// oval with its cross-fade and pulse, the first-frame spinner, the no-stream
// notice, the camera label, and the processing and done overlays; before the
// camera answers, the connecting indicator. It owns the FaceModeState and
// redraws on its changed(). Pulses and fades are QVariantAnimations that stay
// still under reduced motion.

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/face_verification/face_mode/face_mode_state.h"
#include "ui/face_verification/face_mode/face_mode_texts.h"

namespace engine {
class TextureRegistrar;
}

namespace app {

class WinCameraLabel;

// The host texture's current frame, drawn mirrored into the scaled camera
// rectangle and clipped to the widget. Frames are copied when the host marks
// one available (the mark may come from any thread; the copy is on the UI thread).
class FaceTextureView : public QWidget {
  Q_OBJECT
 public:
  FaceTextureView(engine::TextureRegistrar* textures, QWidget* parent = nullptr);
  ~FaceTextureView() override;
  void setTexture(int64_t textureId, QSize frameSize, QRectF scaledRect);
  // Copies the texture's current frame (false when there is none).
  bool refresh();
  const QImage& frame() const { return _frame; }
  QRectF scaledRect() const { return _scaledRect; }
  // Tests and screenshots: a picture in place of the host's frame.
  void setFrame(QImage frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Relay;
  engine::TextureRegistrar* _textures;
  std::shared_ptr<Relay> _relay;
  int64_t _textureId = -1;
  QSize _frameSize;
  QRectF _scaledRect;
  QImage _frame;
};

// One painted layer of a view's stack; the view paints it.
class FaceLayer : public QWidget {
 public:
  FaceLayer(QWidget* parent, const QString& name, std::function<void(QPainter&)> paint, bool passMouse)
      : QWidget(parent), _paint(std::move(paint)) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents, passMouse);
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void(QPainter&)> _paint;
};

// "No video stream from the camera…" with its copy-log button.
class WinCameraNoStreamNotice : public QWidget {
  Q_OBJECT
 public:
  WinCameraNoStreamNotice(const QString& text, const QString& tooltip, std::function<void()> action,
                          QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class FaceModeView : public QWidget {
  Q_OBJECT
 public:
  FaceModeView(FaceModeParams params, FaceModeServices services, engine::TextureRegistrar* textures,
               QWidget* parent = nullptr);
  ~FaceModeView() override;

  FaceModeState& state() { return *_state; }
  // The painter's inputs as the view builds them now.
  FaceOverlayPainter overlayPainter() const;
  FacePrompt prompt() const { return _prompt; }
  QColor promptColor() const;
  double promptOpacity() const;
  QRectF promptBand() const;
  FaceTextureView* textureView() const { return _texture; }
  QWidget* noStreamNotice() const { return _noStream; }
  QWidget* connectingIndicator() const { return _connecting; }
  QWidget* stateOverlay() const { return _stateOverlay; }
  QWidget* errorView() const { return _errorView; }
  QAbstractButton* filterButton() const { return _filterButton; }
  bool firstFrameSpinnerShown() const;
  QVariantAnimation* flashController() const { return _flash; }
  QVariantAnimation* stepFlashController() const { return _stepFlash; }
  QVariantAnimation* arrowPulseController() const { return _arrowPulse; }
  // The step flash's opacity (1 → 0, ease-out quadratic) and the prompt pulse's (1 → 0.3).
  double stepFlashOpacity() const;
  bool isDarkTheme() const;
  QColor screenBackground() const;
  QColor onBackground() const;
  QColor progressColor() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void layoutChildren();
  void paintOverlays(QPainter& painter);
  void paintPrompt(QPainter& painter);
  void paintStateOverlay(QPainter& painter);

  FaceModeState* _state;  // a child, so it reads the window's texts
  FaceTextureView* _texture = nullptr;
  QWidget* _overlay = nullptr;
  QWidget* _promptLabel = nullptr;
  QWidget* _connecting = nullptr;
  QWidget* _noStream = nullptr;
  QWidget* _stateOverlay = nullptr;
  QWidget* _errorView = nullptr;
  WinCameraLabel* _cameraLabel = nullptr;
  QAbstractButton* _filterButton = nullptr;
  QVariantAnimation* _flash = nullptr;
  QVariantAnimation* _stepFlash = nullptr;
  QVariantAnimation* _arrowPulse = nullptr;
  QVariantAnimation* _crossFade = nullptr;
  FacePrompt _prompt;
  QString _previousPrompt;
  struct LayoutKey {
    QSize size;
    QRectF display;
    bool cameraLabel = false;
    bool operator==(const LayoutKey&) const = default;
  };
  std::optional<LayoutKey> _layoutKey;
  QColor _textColor;
};

}  // namespace app
