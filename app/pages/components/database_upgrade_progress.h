#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// What the application shows, before its main window, while the opening upgrades a database written
// by an earlier version: "Actualizando la base de datos…" and the percentage done; the restore of a
// backup shows it too, under its own text. The figure is shown to a tenth of a percent, so a long
// restore is seen moving.
class DatabaseUpgradeProgress : public QWidget {
    Q_OBJECT

  public:
    explicit DatabaseUpgradeProgress(QWidget* parent = nullptr);

    void setPercent(double percent);
    // What the progress is of, instead of the upgrade ("Restaurando la copia de seguridad…").
    void setText(const QString& text);
    // The whole percent shown.
    int percent() const;
    QString text() const;

    static constexpr const char* kObjectName = "databaseUpgradeProgress";

  private:
    QLabel* _label;
    QProgressBar* _bar;
};
