// A small application library for the host's tests: started by the engine like the real one, it
// shows a label in the engine's view and tells the tests what it saw.
//   --close-when-shown   closes the main window as soon as it is shown, as a user would
//   KESTROVA_FIXTURE_REPORT=<file>   receives one line per argument, then "shown" once visible
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

namespace {

int fontReloads = 0;

void report(const QByteArray& line) {
    const QString path = qEnvironmentVariable("KESTROVA_FIXTURE_REPORT");
    if (path.isEmpty()) return;
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(line + '\n');
}

class RootView : public QLabel {
  public:
    RootView(bool closeWhenShown, QWidget* parent)
        : QLabel(QStringLiteral("Kestrova"), parent), _closeWhenShown(closeWhenShown) {}

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ApplicationFontChange) ++fontReloads;
        if (event->type() == QEvent::Show && window()->isVisible() && !_shown) {
            _shown = true;
            report("shown");
            if (_closeWhenShown) QTimer::singleShot(0, this, [this] { window()->close(); });
        }
        return QLabel::event(event);
    }

  private:
    bool _closeWhenShown;
    bool _shown = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kestrova_app_main(int argc, char** argv,
                                                                        QWidget* view) {
    bool closeWhenShown = false;
    for (int i = 0; i < argc; ++i) {
        report(QByteArray("argument ") + argv[i]);
        if (std::string(argv[i]) == "--close-when-shown") closeWhenShown = true;
    }
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new RootView(closeWhenShown, view));
    return 0;
}

extern "C" __attribute__((visibility("default"))) int kestrova_fixture_font_reloads() {
    return fontReloads;
}
