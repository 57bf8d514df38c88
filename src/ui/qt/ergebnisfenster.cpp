/*
 * Shows one message in a modal box under a QApplication that lives only for that call, so no other
 * application object may exist then.
 */
#include "ergebnisfenster.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void anwendungBenennen() {
    QApplication::setApplicationName(QStringLiteral("Datenbank"));
    QGuiApplication::setDesktopFileName(QStringLiteral("de.beispiel.adressen"));
}

void ergebnisZeigen(const char* programm, const std::string& titel, const std::string& text,
                    bool fehler) {
    // QApplication keeps referring to argc and argv, so both must outlive it.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programm), nullptr};
    QApplication app(argc, argv);
    anwendungBenennen();
    QMessageBox box(fehler ? QMessageBox::Warning : QMessageBox::Information,
                    QString::fromStdString(titel), QString::fromStdString(text),
                    QMessageBox::NoButton);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape or the frame's close button ends exec() as OK does.
    box.setEscapeButton(ok);
    box.exec();
}
