#pragma once
// The program's GStreamer media layer: initialisation, a pipeline whose bus
// messages reach the UI thread by queued calls (never handled on GStreamer's
// streaming threads), and the readings of `level` elements. Recording, the
// camera and call media build their pipelines on it.

#include <QObject>
#include <QString>
#include <QVector>
#include <chrono>
#include <initializer_list>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstBus GstBus;

namespace app::gst {

// Initialises GStreamer once per process (safe to call from anywhere, any time).
void ensureInitialized();

// Whether an element factory of that name is installed.
bool hasElement(const char* factoryName);

// Loads the plug-ins of these element factories into the process (and
// initialises GStreamer first), so that the first pipeline that uses them
// does not wait for them; missing ones are skipped. Returns how many loaded.
// Blocking: call it on a worker.
int loadElementFactories(std::initializer_list<const char*> factoryNames);

// One reading of a `level` element, in dBFS per channel (0 = full scale).
struct LevelReading {
  QString element;  // the posting element's name
  QVector<double> rms;
  QVector<double> peak;
  std::chrono::nanoseconds runningTime{0};
};

// A pipeline and its bus. Messages are taken on the posting thread only to be
// posted to this object's thread, where they become the signals below.
class MediaPipeline : public QObject {
  Q_OBJECT
 public:
  // Takes over the reference of `pipeline` (a GstPipeline).
  explicit MediaPipeline(GstElement* pipeline, QObject* parent = nullptr);
  // Sets the pipeline to NULL (joining its streaming threads), then lets it go.
  ~MediaPipeline() override;

  GstElement* element() const { return _pipeline; }
  // Asks for a state; false when the change failed at once.
  bool setPlaying();
  bool setNull();
  // Ends the stream: the sources push end-of-stream, the muxers finish their files.
  void sendEndOfStream();

  // Messages turned into signals so far (all on this object's thread).
  int handledMessages() const { return _handled; }

 signals:
  void error(const QString& text);
  void endOfStream();
  // The pipeline itself reached PLAYING.
  void playing();
  void level(const app::gst::LevelReading& reading);

 private:
  static int onSyncMessage(GstBus* bus, GstMessage* message, void* self);
  void handle(GstMessage* message);

  GstElement* _pipeline = nullptr;
  int _handled = 0;
};

// The text of a GStreamer error message: its message, then its debug detail.
QString errorText(GstMessage* message);

}  // namespace app::gst
