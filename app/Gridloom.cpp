// Program entry.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Wendmoor's Gridloom");
    QMainWindow w;
    w.setWindowTitle(app.applicationName());
    w.show();
    return app.exec();
}
