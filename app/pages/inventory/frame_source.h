#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// Where the scan page's pictures come from: the device's camera, or pictures a test hands over.
class FrameSource : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool hasTorch() const { return false; }
    virtual void setTorch(bool on) {}
    // Cameras there are to switch between; the switch does nothing with one.
    virtual int cameraCount() const { return 0; }
    virtual void switchCamera() {}

    using Factory = std::function<std::unique_ptr<FrameSource>()>;
    // The camera by default; tests make their own sources.
    static std::unique_ptr<FrameSource> make();
    static void setFactoryForTesting(Factory factory);

  signals:
    void frameReady(const QImage& frame);
    // No camera, or the camera failed; the text says why.
    void failed(const QString& error);
};

// The device's cameras through Qt Multimedia, the default one first.
class CameraFrameSource : public FrameSource {
    Q_OBJECT

  public:
    explicit CameraFrameSource(QObject* parent = nullptr);
    ~CameraFrameSource() override;

    void start() override;
    void stop() override;
    bool hasTorch() const override;
    void setTorch(bool on) override;
    int cameraCount() const override;
    void switchCamera() override;

  private:
    void open(int index);

    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QCamera> _camera;
    QVideoSink* _sink;
    int _index = 0;
    bool _torch = false;
};
