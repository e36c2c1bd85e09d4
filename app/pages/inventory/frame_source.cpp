/*
 * Chooses where pictures come from and turns camera video into images. make() uses the factory set
 * for tests, or else creates a camera source. There, start() and switchCamera() go through open(),
 * which puts a new camera into the session; the sink then passes on each valid frame as
 * frameReady. stop() lets the camera go but keeps the index and the torch setting, so a later
 * start() resumes with both.
 */
#include "pages/inventory/frame_source.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

FrameSource::Factory& factory() {
    static FrameSource::Factory f;
    return f;
}

}  // namespace

std::unique_ptr<FrameSource> FrameSource::make() {
    if (factory()) return factory()();
    return std::make_unique<CameraFrameSource>();
}

void FrameSource::setFactoryForTesting(Factory f) {
    factory() = std::move(f);
}

CameraFrameSource::CameraFrameSource(QObject* parent)
    : FrameSource(parent), _session(std::make_unique<QMediaCaptureSession>()), _sink(new QVideoSink(this)) {
    _session->setVideoSink(_sink);
    connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (frame.isValid()) emit frameReady(frame.toImage());
    });
}

CameraFrameSource::~CameraFrameSource() {
    stop();
}

void CameraFrameSource::open(int index) {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        emit failed(QStringLiteral("No se encontró ninguna cámara"));
        return;
    }
    // The remainder wraps round after the last camera: with two cameras, switching from index 1
    // asks for 2 and gets 0.
    _index = index % int(cameras.size());
    if (_camera) _camera->stop();
    _camera = std::make_unique<QCamera>(cameras.at(_index));
    connect(_camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { emit failed(text); });
    _session->setCamera(_camera.get());
    _camera->start();
    // A new camera does not know the earlier torch setting, so the remembered one is applied
    // again.
    setTorch(_torch);
}

void CameraFrameSource::start() {
    open(_index);
}

void CameraFrameSource::stop() {
    // Releases the camera: another program may use it once the page has closed.
    if (!_camera) return;
    _camera->stop();
    _session->setCamera(nullptr);
    _camera.reset();
}

bool CameraFrameSource::hasTorch() const {
    return _camera && _camera->isTorchModeSupported(QCamera::TorchOn);
}

void CameraFrameSource::setTorch(bool on) {
    _torch = on;
    if (hasTorch()) _camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

int CameraFrameSource::cameraCount() const {
    return int(QMediaDevices::videoInputs().size());
}

void CameraFrameSource::switchCamera() {
    if (cameraCount() < 2) return;
    open(_index + 1);
}
