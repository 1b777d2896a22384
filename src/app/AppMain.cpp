#include "app/AppMain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "app/AppHolders.h"
#include "app/AppRoot.h"
#include "app/CloudInit.h"
#include "app/MainWindow.h"
#include "app/OrvaneApplication.h"
#include "app/Startup.h"
#include "app/StartupProblems.h"
#include "common/Diagnostics.h"
#include "common/ui/AppContext.h"
#include "common/ui/Fonts.h"
#include "common/ui/FrameCallbacks.h"
#include "common/ui/MessageDialog.h"
#include "common/ui/Overlay.h"
#include "common/ui/PointerEnterHold.h"
#include "common/ui/StartupProbe.h"
#include "common/ui/StorageImageLoader.h"
#include "common/ui/SystemUi.h"
#include "notifications/NotificationService.h"
#include "platform/HeapTuning.h"
#include "platform/AppLifecycle.h"
#include "platform/AppPaths.h"
#include "platform/DeploymentSettings.h"
#include "platform/ErrorSink.h"
#include "platform/ScreenAwake.h"
#include "platform/auth/AccountCommandLine.h"
#include "platform/auth/AuthService.h"
#include "platform/channels/DeepLinks.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/functions/Functions.h"
#include "platform/functions/StudyPlanClient.h"
#include "platform/channels/InstanceChannel.h"
#include "platform/channels/NativeChannels.h"
#include "platform/prefs/Preferences.h"
#include "platform/telemetry/TelemetrySink.h"
#include "progression/ui/MascotAssets.h"
#include "telemetry/ErrorReporter.h"

namespace orv {

namespace {

// How long after the home shell's frame the start's own pages are let go.
constexpr int kStartPagesKeptMs = 3000;

struct CommandLine {
  QCommandLineParser parser;
  QString profile;
  QString store;
  bool toggleTimer = false;
  QString channel;
  QString method;
  QStringList links;
  QStringList settingOverrides;
  bool accountCommand = false;
};

void print(FILE* to, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), to);
  std::fflush(to);
}

// Parsed before any application object exists, so a call forwarded to the
// running instance needs no display. Returns an exit code when the process is done.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& out) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  QCommandLineParser& parser = out.parser;
  parser.setApplicationDescription(QStringLiteral("Orvane, the desktop study companion."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version."));
  const QCommandLineOption profile(QStringLiteral("profile"), QStringLiteral("Keep this instance's data in DIR."),
                                   QStringLiteral("DIR"));
  const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("Use FILE as the embedded cloud store."),
                                 QStringLiteral("FILE"));
  const QCommandLineOption toggle(QStringLiteral("toggle-timer"),
                                  QStringLiteral("Start or stop the timer of the running instance."));
  const QCommandLineOption channel(QStringLiteral("channel"),
                                   QStringLiteral("Call a native channel of the running instance (with --method)."),
                                   QStringLiteral("NAME"));
  const QCommandLineOption method(QStringLiteral("method"), QStringLiteral("The method called with --channel."),
                                  QStringLiteral("METHOD"));
  parser.addOptions({help, version, profile, store, toggle, channel, method});
  DeploymentSettings::addCommandLineOptions(parser);
  auth::addAccountCommandLineOptions(parser);
  parser.addPositionalArgument(QStringLiteral("link"), QStringLiteral("An orvane:// or invite link to open."),
                               QStringLiteral("[link]"));
  // Options of the toolkit itself (-platform, -style, ...) are left to it.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  if (!parser.parse(args)) {
    print(stderr, parser.errorText() + QStringLiteral("\n"));
    return 2;
  }
  if (parser.isSet(help)) {
    print(stdout, parser.helpText());
    return 0;
  }
  if (parser.isSet(version)) {
    print(stdout, QStringLiteral("orvane " ORVANE_VERSION "\n"));
    return 0;
  }
  out.profile = parser.value(profile);
  out.store = parser.value(store);
  out.toggleTimer = parser.isSet(toggle);
  out.channel = parser.value(channel);
  out.method = parser.value(method);
  if (out.channel.isEmpty() != out.method.isEmpty()) {
    print(stderr, QStringLiteral("orvane: --channel and --method go together\n"));
    return 2;
  }
  out.links = channels::linksFromArguments(parser.positionalArguments());
  out.settingOverrides = DeploymentSettings::overridesFrom(parser);
  out.accountCommand = parser.isSet(QStringLiteral("reset-password")) || parser.isSet(QStringLiteral("verify-email"));
  return std::nullopt;
}

// The deployment settings of this profile (orvane.conf and --setting overrides);
// each problem is printed and leaves that setting at its default.
void loadDeploymentSettings(const CommandLine& cl) {
  auto loaded = DeploymentSettings::load(AppPaths::current().configDir, cl.settingOverrides);
  for (const QString& problem : loaded.problems) {
    debugLine(QStringLiteral("Deployment settings: ") + problem);
  }
  DeploymentSettings::setCurrent(loaded.settings);
}

// `--reset-password LINK` and `--verify-email LINK`: run against the embedded
// back end without opening a window.
int runAccountCommand(int argc, char** argv, CommandLine& cl) {
  QCoreApplication core(argc, argv);
  try {
    initializeCloud();
  } catch (const std::exception& e) {
    print(stderr, QStringLiteral("orvane: ") + errorText(e) + QStringLiteral("\n"));
    return 1;
  }
  auth::AuthService* service = auth::AuthService::instance();
  if (!service) {
    print(stderr, QStringLiteral("orvane: no account service\n"));
    return 1;
  }
  QTextStream in(stdin), out(stdout), err(stderr);
  const int code = auth::runAccountCommandLine(cl.parser, *service, in, out, err).value_or(0);
  shutdownCloud();
  return code;
}

// The short-lived side of a second launch: hands the call or the links to the
// running instance of this profile. Returns an exit code when this process is
// done, or nothing when it is to become the running instance.
std::optional<int> handOverToRunningInstance(int argc, char** argv, const CommandLine& cl,
                                             channels::InstanceLock& lock) {
  QCoreApplication probe(argc, argv);
  const QString name = channels::instanceServerName(AppPaths::current().dataDir);
  const bool isCall = cl.toggleTimer || !cl.channel.isEmpty();
  auto send = [&] {
    if (!isCall) return channels::forwardLaunch(name, cl.links);
    if (cl.toggleTimer)
      return channels::sendChannelCall(name, QString::fromLatin1(channels::kWidgetsChannel),
                                       QString::fromLatin1(channels::kTimerToggleMethod));
    return channels::sendChannelCall(name, cl.channel, cl.method);
  };
  auto result = send();
  // Another process may be starting up for this profile: wait for it to answer.
  if (result != channels::SendResult::Delivered && !lock.tryAcquire()) {
    QElapsedTimer waited;
    waited.start();
    while (result != channels::SendResult::Delivered && waited.elapsed() < 5000) {
      QThread::msleep(100);
      result = send();
      if (result != channels::SendResult::Delivered && lock.tryAcquire()) break;
    }
  }
  if (result == channels::SendResult::Delivered) return 0;
  if (!lock.isHeld()) {
    print(stderr, QStringLiteral("orvane: the running instance of this profile does not answer\n"));
    return 1;
  }
  if (isCall) {
    print(stderr, QStringLiteral("orvane: no running instance of this profile\n"));
    return 1;
  }
  return std::nullopt;
}

// Developer measurements (README, Development; common/ui/StartupProbe.h): the
// first painted frame and the first frame of the home shell.
void installMeasurements(MainWindow& window, const QElapsedTimer& sinceMain) {
  auto* probe = new StartupProbe(window, sinceMain);
  probe->watchNamed(QStringLiteral("homeShell"), QStringLiteral("home shell"));
}

void appendWidgetMapLines(const QWidget& widget, QString& out) {
  if (!widget.isVisible()) return;
  if (!widget.objectName().isEmpty() && !widget.objectName().startsWith(QLatin1String("qt_"))) {
    const QPoint centre = widget.mapToGlobal(widget.rect().center());
    out += QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(widget.objectName())
               .arg(centre.x())
               .arg(centre.y())
               .arg(widget.width())
               .arg(widget.height());
  }
  // children() is in stacking order, the topmost last.
  for (const QObject* child : widget.children())
    if (child->isWidgetType()) appendWidgetMapLines(*static_cast<const QWidget*>(child), out);
}

// For driving the app from outside (the xdotool trials under tools/):
// ORVANE_WIDGET_MAP=FILE rewrites FILE four times a second with a line
// "name x y width height" per shown widget that has an objectName, x and y its
// centre on the screen, topmost last, so a script clicks a control by its name;
// a last line "@focus name" names the control that has the keyboard's focus
// (empty when none has, or it has no name), so a script can Tab to a control.
void startWidgetMap(MainWindow& window) {
  const QString file = qEnvironmentVariable("ORVANE_WIDGET_MAP");
  if (file.isEmpty()) return;
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, timer, [file] {
    QString text;
    for (const QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible()) appendWidgetMapLines(*top, text);
    const QWidget* focus = QApplication::focusWidget();
    text += QStringLiteral("@focus %1\n").arg(focus ? focus->objectName() : QString());
    QSaveFile save(file);  // replaced whole, so a reader never sees half a map
    if (!save.open(QIODevice::WriteOnly)) return;
    save.write(text.toUtf8());
    save.commit();
  });
  timer->start(250);
}

}  // namespace

int appMain(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  keepFreedHeapForReuse();
  QCoreApplication::setApplicationName(QStringLiteral("orvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));

  CommandLine cl;
  if (auto code = parseCommandLine(argc, argv, cl)) return *code;
  AppPaths::setCurrent(AppPaths::forProfile(cl.profile, cl.store));
  AppPaths::current().ensureDirs();
  loadDeploymentSettings(cl);
  if (cl.accountCommand) return runAccountCommand(argc, argv, cl);

  // A folder that cannot be written would otherwise look like a running
  // instance that does not answer (its lock file cannot be made).
  if (const auto problem = firstUnwritableFolder(AppPaths::current())) {
    const QString message = unwritableFolderMessage(*problem);
    print(stderr, QStringLiteral("orvane: ") + message + QStringLiteral("\n"));
    if (cl.toggleTimer || !cl.channel.isEmpty()) return 1;
    OrvaneApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane Timer"));
    ui::loadBundledFamily(QString::fromLatin1(ui::kInterFamily));
    ensureImageResources();
    const auto window = showStartupFailureWindow(QStringLiteral("Orvane cannot start"), message);
    app.exec();
    return 1;
  }

  channels::InstanceLock lock(AppPaths::current().dataDir);
  if (auto code = handOverToRunningInstance(argc, argv, cl, lock)) return *code;

  // 1. The toolkit binding and the local platform services.
  OrvaneApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvane Timer"));
  QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
  const AppPaths& paths = AppPaths::current();
  TelemetrySink telemetry(paths.dataDir + QStringLiteral("/telemetry"));
  TelemetrySink::setInstance(&telemetry);
  // The platform layers' failures become crash reports.
  reportPlatformErrorsAsCrashes();
  Preferences prefs(paths.dataDir + QStringLiteral("/preferences.json"));
  Preferences::setInstance(&prefs);
  NotificationService notifications(prefs);
  NotificationService::setInstance(&notifications);
  ensureImageResources();  // the bundled pictures live in a static library
  AppLifecycle::instance().watchSystemSleep();
  channels::IncomingLinks::instance().setInitialLink(cl.links.isEmpty() ? std::nullopt
                                                                        : std::optional<QString>(cl.links.first()));

  std::unique_ptr<AppContext> context;
  std::unique_ptr<MainWindow> window;
  StartupSequence startup;
  startup.keepScreenAwake = [] { ScreenAwake::instance().enable(); };
  startup.registerStateHolders = [&context, &prefs, &notifications] {
    // The cloud store and the account service exist once the guarded block ran.
    context = std::make_unique<AppHolders>(
        AppServices{&prefs, cloud::DocumentStore::instance(), auth::AuthService::instance(), &notifications,
                    functions::Functions::instance(), functions::StudyPlanClient::instance()});
    return context.get();
  };
  startup.showRootView = [&](AppContext* ctx) {
    window = std::make_unique<MainWindow>();
    installMeasurements(*window, sinceMain);
    startWidgetMap(*window);
    // The first frame is the loading page (or the sign-in screen), quick to
    // draw; the home shell is built once it is out and shows in the next.
    // Inter (every text) loads before the sign-in screen. The loading page
    // shows no text: after it, only the weights the home shell asks for load
    // (Fonts.h), every other face once the home shell's frame is out.
    const auth::AuthService* account = auth::AuthService::instance();
    const bool loadingFirst = account && account->currentUser();
    if (loadingFirst)
      ui::holdBundledFamilies();
    else
      ui::loadBundledFamily(QString::fromLatin1(ui::kInterFamily));
    auto* root = new AppRoot(*ctx);
    root->holdRouting();
    window->setRootView(root);
    window->show();
    // Swapping the loading page for the home shell under the pointer would
    // otherwise wait for the X server to finish the first frame (Qt asks it
    // where the pointer is): the pointer's enter waits for the home shell's frame.
    QPointer<ui::PointerEnterHold> enterHold = loadingFirst ? new ui::PointerEnterHold(*window) : nullptr;
    const auto release = [root, w = window.get(), enterHold] {
      if (!root->isRoutingHeld()) return;
      ui::releaseBundledFamilies();
      root->releaseRouting();
      ui::postFrame(w, [enterHold] {
        if (enterHold) enterHold->release();
        ui::loadBundledFonts();
        returnFreedHeap();  // what building the home shell made and dropped
        // Once the tasks queued behind the start have run, the never-written
        // pages of the binary and its libraries that only the start read
        // leave the resident set, on a worker thread: listing the mappings and
        // dropping their pages takes some 20 ms, two frames of a running timer.
        QTimer::singleShot(kStartPagesKeptMs, [] { QThreadPool::globalInstance()->start([] { releaseStartPages(); }); });
      });
    };
    // After the first frame, before the tasks queued for after it (the start-up
    // notices' dialogs want the faces).
    ui::postFrame(window.get(), release);
    // A window the platform does not draw yet (never exposed) is not waited for long.
    QTimer::singleShot(1000, root, release);
  };
  ui::enableDragScrollingEverywhere();
  ui::StorageImageLoader images;
  ui::ImageLoader::setInstance(&images);
  // 2.-5. The guarded block, keep-screen-awake, the registration, the root view.
  runStartupSequence(startup);

  showCloudStoreNotices(window.get());
  showRefusedOfflineWrites(window.get(), cloud::DocumentStore::instance());
  if (prefs.hadCorruptFile()) {
    const QString movedTo = prefs.corruptFileMovedTo();
    ui::postFrame(window.get(), [w = window.get(), movedTo] {
      ui::showMessageDialog(w, QStringLiteral("Settings could not be read"),
                            QStringLiteral("Your settings file was damaged and has been kept as %1. Orvane started "
                                           "with default settings.")
                                .arg(movedTo));
    });
  }

  // Notifications that no desktop service took show inside the window.
  QObject::connect(&NotificationService::instance().notifier(), &notify::Notifier::bannerRequested, window.get(),
                   [w = window.get()](int, const QString& title, const QString& body, const QString&) {
                     ui::showSnack(w, body.isEmpty() ? title : title + QStringLiteral(" — ") + body);
                   });

  // This process is now the profile's running instance: later launches and
  // the desktop's channel calls arrive here.
  channels::InstanceServer server;
  if (!server.listen(channels::instanceServerName(paths.dataDir)))
    debugLine(QStringLiteral("Instance channel error: cannot listen for further launches"));
  QObject::connect(&server, &channels::InstanceServer::launchForwarded, window.get(),
                   [w = window.get()](const QStringList& args) {
                     w->raiseAndActivate();
                     for (const QString& link : channels::linksFromArguments(args))
                       channels::IncomingLinks::instance().deliver(link);
                   });

  const int code = app.exec();
  window.reset();
  context.reset();
  ui::ImageLoader::setInstance(nullptr);
  shutdownCloud();
  Preferences::setInstance(nullptr);
  setPlatformErrorSink({});
  TelemetrySink::setInstance(nullptr);
  return code;
}

}  // namespace orv
