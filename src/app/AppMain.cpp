#include "app/AppMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>

#include "platform/AppPaths.h"

namespace orv {

int appMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("orvane"));
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption profileOpt(QStringLiteral("profile"), QStringLiteral("Keep this instance's data in DIR."), QStringLiteral("DIR"));
  QCommandLineOption storeOpt(QStringLiteral("store"), QStringLiteral("Use FILE as the embedded cloud store."), QStringLiteral("FILE"));
  parser.addOption(profileOpt);
  parser.addOption(storeOpt);
  parser.process(app);

  AppPaths::setCurrent(AppPaths::forProfile(parser.value(profileOpt), parser.value(storeOpt)));
  AppPaths::current().ensureDirs();

  QMainWindow window;
  window.setObjectName(QStringLiteral("mainWindow"));
  window.setWindowTitle(QStringLiteral("Orvane"));
  auto* label = new QLabel(QStringLiteral("Orvane"), &window);
  label->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(label);
  window.resize(1280, 800);
  window.show();
  return app.exec();
}

}  // namespace orv
