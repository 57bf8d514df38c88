// Loaded into any Qt Widgets program by QT_QPA_GENERIC_PLUGINS=erstesbild (with its folder's
// parent in QT_PLUGIN_PATH): writes "ERSTES-BILD" to standard error once the program's first
// frame has been painted and handed to the platform. The program itself stays untouched.

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>

#include <unistd.h>

namespace {

class Beobachter : public QObject {
  public:
    Beobachter() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (!gesehen_ && ereignis->type() == QEvent::Paint && objekt->isWidgetType()) {
            gesehen_ = true;
            // This paint runs inside the window's update, which ends by flushing the frame to
            // the platform; a queued call runs only once that whole update has returned.
            QTimer::singleShot(0, this, [] {
                static constexpr char Meldung[] = "ERSTES-BILD\n";
                [[maybe_unused]] const auto n = ::write(2, Meldung, sizeof Meldung - 1);
            });
        }
        return false;
    }

  private:
    bool gesehen_ = false;
};

}  // namespace

class ErstesBild : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "erstesbild.json")
  public:
    QObject* create(const QString&, const QString&) override { return new Beobachter; }
};

#include "erstesbild.moc"
