// The library page with large libraries, next to plain list widgets of the same rows in the same run.
//
// bench_library [--rounds N] [--sizes 0,250,1000,4000] [--widget-rows-max N]
//   window:  the quillet program started on a library of that size, from its start to its first
//            window shown (needs an X display and xdotool); size 0, an empty library, is its anchor
//            and has only this figure.
//   page:    in this process, the main window built on that library, shown and painted with its first
//            row selected.
//   refill:  the library page refilled (as after an add, duplicate, delete, move or the way back from
//            capture) until it is painted again with its row selected.
//   anchors: a plain QListWidget of the rows' names, and a QListWidget holding the same row widgets
//            through setItemWidget (the latter only up to --widget-rows-max rows, 1000 by default,
//            since it grows quadratically).
// Run by hand under a display (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen (no window figure).
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "library/LibraryGroupWidget.h"
#include "library/LibraryItemWidget.h"
#include "library/LibraryWidget.h"
#include "model/FileHelpers.h"
#include "model/Project.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using BenchSupport::loadAverage;
using BenchSupport::median;
using BenchSupport::print;
using BenchSupport::timeWindowStarts;

// One top-level row in this many is a group of two projects.
const int kGroupEvery = 25;

// Formats a figure as milliseconds with one decimal, so 12.345 prints as "12.3 ms"; a negative
// value marks a figure that was not taken (the -1 defaults of Figures, or the window figure
// without a display) and prints as "-".
QString ms(double value)
{
    return value < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

// An unopenable file gives an empty array, which writeLibrary treats the same as an empty file: as
// a failure.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts as written only when every byte went out, so a short write fails as well.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A library of `rows` top-level rows under the current HOME, made from one project and one group that
// the program itself created: their files are copied for every entry, the index is written once.
bool writeLibrary(int rows)
{
    // The singleton still holds the library of the previous size, because main reuses it for every
    // size; clearing it lets the program create the two template items on an empty library.
    Project *project = Project::instance();
    project->clear();
    const int projectId = project->addItem(QStringLiteral("https://127.0.0.1/"), QStringLiteral("Template"),
                                           QString(), false, -1);
    const int groupId = project->addItem(QString(), QStringLiteral("Template Group"), QString(), true, -1);
    if (projectId == -1 || groupId == -1 || !project->save())
        return false;
    const QString projectFile = project->itemFolderPath(projectId) + QStringLiteral("/project.json");
    const QString groupFile = project->itemFolderPath(groupId) + QStringLiteral("/group.json");
    const QByteArray projectText = readAll(projectFile);
    const QByteArray groupText = readAll(groupFile);
    // The whole index object is kept so that its other keys survive; only its "projects" array is
    // replaced below.
    QJsonObject root = QJsonDocument::fromJson(readAll(Project::indexFilePath())).object();
    if (projectText.isEmpty() || groupText.isEmpty() || root.isEmpty())
        return false;
    // The copies are numbered afresh by the add lambda and the new index lists only them, so the
    // template folders would otherwise remain with no entry.
    QDir(project->itemFolderPath(projectId)).removeRecursively();
    QDir(project->itemFolderPath(groupId)).removeRecursively();

    QJsonArray entries;
    int id = 0;
    // Gives ids 1, 2, 3, … in call order, writes a copy of the template file with its quoted name
    // swapped, appends the index entry, and returns the new id or -1 when a folder or file cannot
    // be written.
    const auto add = [&](const QString &name, bool group, int parent, int order) {
        ++id;
        const QString folder = Project::folderNameForNumber(id);
        const QString path = projectsFolderPath() + QLatin1Char('/') + folder;
        QByteArray text = group ? groupText : projectText;
        // A plain text swap: "\"Template\"" becomes "\"Demo project 7\"". The names built here
        // hold no quotes or backslashes, so the copy stays valid JSON.
        text.replace(group ? "\"Template Group\"" : "\"Template\"", "\"" + name.toUtf8() + "\"");
        if (!QDir().mkpath(path) ||
            !writeAll(path + (group ? QStringLiteral("/group.json") : QStringLiteral("/project.json")), text))
            return -1;
        entries.append(
            QJsonObject{{QStringLiteral("id"), id},
                        {QStringLiteral("parent"), parent},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("url"), group ? QString() : QStringLiteral("https://127.0.0.1/")},
                        {QStringLiteral("folder"), folder},
                        {QStringLiteral("type"), group ? QStringLiteral("group") : QStringLiteral("project")},
                        {QStringLiteral("order"), order}});
        return id;
    };
    // Every 25th row is a group with two members under it, so 250 rows give 240 projects, 10
    // groups and 20 members: 270 entries with ids 1 to 270.
    for (int row = 1; row <= rows; ++row) {
        if (row % kGroupEvery == 0) {
            const int group = add(QStringLiteral("Group %1").arg(row), true, -1, row);
            if (group == -1 || add(QStringLiteral("Member %1a").arg(row), false, group, 1) == -1 ||
                add(QStringLiteral("Member %1b").arg(row), false, group, 2) == -1)
                return false;
        } else if (add(QStringLiteral("Demo project %1").arg(row), false, -1, row) == -1) {
            return false;
        }
    }
    root.insert(QStringLiteral("projects"), entries);
    if (!writeAll(Project::indexFilePath(), QJsonDocument(root).toJson(QJsonDocument::Compact)))
        return false;
    project->clear();
    // Reloads from disk as the program would; the check expects childCount(-1) to count only
    // top-level rows, 250 for 250 rows and not the 270 entries.
    return project->load() && project->childCount(-1) == rows;
}

// A fixed three passes, so events posted while handling an earlier pass still run; it does not
// wait until the queue is empty.
void settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs events until the page has selected a row (the fill selects in a later turn), then paints.
bool finishFill(QWidget *window, LibraryWidget *library)
{
    // Gives up after 600000 ms (ten minutes). The extra event pass and the synchronous repaint put
    // the paint of the selected row inside the caller's timed span.
    QElapsedTimer clock;
    clock.start();
    while (!library->ui_listProjects->currentItem()) {
        if (clock.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    window->repaint();
    return true;
}

// Each figure stays -1 until measured; size 0 keeps all four at -1, so only its window figure
// prints.
struct Figures
{
    double page = -1;
    double refill = -1;
    double plainList = -1;
    double widgetList = -1;
};

Figures measureInProcess(int rows, int rounds, int widgetRowsMax)
{
    Figures figures;
    QVector<double> pages, refills, plains, widgets;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // A fresh window each round, so the page figure covers construction, show, fill and the
        // first paint with a row selected.
        auto window = std::make_unique<MainWindow>();
        window->resize(1280, 800);
        window->show();
        LibraryWidget *library = window->libraryPage();
        if (!finishFill(window.get(), library))
            return figures;
        pages.append(clock.nsecsElapsed() / 1e6);
        settle();

        // The row selected after a refill is one in the middle, as after a duplicate.
        const int middle = library->ui_listProjects->item(rows / 2)->data(Qt::UserRole).toInt();
        // Three refills per round, so the refill median is taken over 3 × rounds values.
        for (int refill = 0; refill < 3; ++refill) {
            clock.restart();
            library->fillProjects(middle);
            if (!finishFill(window.get(), library))
                return figures;
            refills.append(clock.nsecsElapsed() / 1e6);
            settle();
        }
        // The window is destroyed before the next round, and settle lets the events of its
        // teardown run before the next clock starts.
        window.reset();
        settle();
    }

    QStringList names;
    QVector<int> ids;
    QVector<bool> groups;
    // Only top-level entries (parent -1) are kept, the same rows the library list shows, read from
    // the project that writeLibrary loaded.
    for (const QObject *entry : Project::instance()->items()) {
        if (entry->property("parent").toInt() != -1)
            continue;
        names.append(entry->property("name").toString());
        ids.append(entry->property("id").toInt());
        groups.append(entry->property("type").toString() == QLatin1String("group"));
    }
    for (int round = 0; round < rounds; ++round) {
        QWidget holder;
        holder.resize(1280, 800);
        auto *list = new QListWidget(&holder);
        list->setGeometry(0, 0, 264, 800);
        holder.show();
        settle();
        QElapsedTimer clock;
        // The clock starts after the holder is shown and settled, so only filling, selecting and
        // painting are timed.
        clock.start();
        for (const QString &name : std::as_const(names))
            list->addItem(name);
        // The same middle row as the refill selects, so both anchors select and paint the same row
        // as the library page.
        list->setCurrentRow(rows / 2);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        holder.repaint();
        plains.append(clock.nsecsElapsed() / 1e6);
    }
    // Skipped entirely when rows exceeds widgetRowsMax, leaving widgets empty for that size.
    for (int round = 0; round < rounds && rows <= widgetRowsMax; ++round) {
        QWidget holder;
        holder.resize(1280, 800);
        auto *list = new QListWidget(&holder);
        list->setGeometry(0, 0, 264, 800);
        holder.show();
        settle();
        QElapsedTimer clock;
        clock.start();
        for (int row = 0; row < names.size(); ++row) {
            auto *item = new QListWidgetItem;
            // Every row gets the same fixed 260 × 48 size hint.
            item->setSizeHint(QSize(260, 48));
            list->addItem(item);
            LibraryBaseItemWidget *widget = nullptr;
            if (groups.at(row))
                widget = new LibraryGroupWidget(ids.at(row), -1, list);
            else
                widget = new LibraryItemWidget(ids.at(row), -1, list);
            widget->setName(names.at(row));
            list->setItemWidget(item, widget);
        }
        list->setCurrentRow(rows / 2);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        holder.repaint();
        widgets.append(clock.nsecsElapsed() / 1e6);
    }
    // Each figure is the median over its rounds (and over refills for refill).
    figures.page = median(pages);
    figures.refill = median(refills);
    figures.plainList = median(plains);
    figures.widgetList = median(widgets);
    return figures;
}

// Parts are trimmed before the checks, so " 250 , ,-5,1000" gives 250 and 1000: the blank part is
// dropped by the isEmpty check and -5 by the sign check.
QVector<int> parseSizes(const QString &text)
{
    QVector<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int size = part.trimmed().toInt();
        if (size >= 0 && !part.trimmed().isEmpty())
            sizes.append(size);
    }
    return sizes;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.contains(QStringLiteral("--help"))) {
        print(QStringLiteral(
            "bench_library [--rounds N] [--sizes 0,250,1000,4000] [--widget-rows-max N]\n"
            "For libraries of each size (one group of two projects in every 25 rows), prints:\n"
            "  window   the program's start to its first window (needs an X display and xdotool);\n"
            "           size 0 (an empty library) is its anchor and has only this figure\n"
            "  page     the main window built, shown and painted with a row selected, in this process\n"
            "  refill   the library page refilled and painted again (median of 3 refills per round)\n"
            "  plain    a plain QListWidget of the rows' names, filled and painted\n"
            "  widgets  a QListWidget of the same row widgets through setItemWidget, filled and painted\n"
            "           (only up to --widget-rows-max rows, default 1000: it grows quadratically)\n"
            "Medians of N rounds (default 3). Run under xvfb-run -a, or offscreen without the window "
            "figure."));
        return 0;
    }
    // Returns the word after the flag, or the fallback when the flag is absent; a flag given last
    // yields an empty string, whose toInt is 0, so "--rounds" alone runs one round through the
    // std::max below.
    const auto option = [&](const QString &name, const QString &fallback) {
        const int at = arguments.indexOf(name);
        return at >= 0 ? arguments.value(at + 1) : fallback;
    };
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("3")).toInt());
    // Not clamped: 0 or a negative value skips the widget anchor for every nonempty size.
    const int widgetRowsMax = option(QStringLiteral("--widget-rows-max"), QStringLiteral("1000")).toInt();
    const QVector<int> sizes =
        parseSizes(option(QStringLiteral("--sizes"), QStringLiteral("0,250,1000,4000")));

    // One temporary folder holds a separate home for each size and is removed when main returns.
    QTemporaryDir temporary;
    // The web engine refuses its sandbox to root, as on a build machine.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Must be set before the QApplication is constructed, which is why it comes first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    reserveSharedGlContext();
    QApplication app(argc, argv);
    registerInterfaceFonts();
    QCoreApplication::setOrganizationName(QStringLiteral("Brantor"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    // The window figure needs xcb with DISPLAY set; offscreen runs leave it at -1.
    const bool display =
        !qEnvironmentVariableIsEmpty("DISPLAY") && QGuiApplication::platformName() == QLatin1String("xcb");

    print(QStringLiteral("load average at the start: ") + loadAverage());
    // The column widths match the row print below, so the figures line up under their headings.
    print(QStringLiteral("%1 %2 %3 %4 %5 %6")
              .arg(QStringLiteral("rows"), 6)
              .arg(QStringLiteral("window"), 11)
              .arg(QStringLiteral("page"), 11)
              .arg(QStringLiteral("refill"), 11)
              .arg(QStringLiteral("plain"), 11)
              .arg(QStringLiteral("widgets"), 12));
    QHash<int, Figures> all;
    QHash<int, double> windows;
    for (const int rows : sizes) {
        const QString home = temporary.path() + QStringLiteral("/home-%1").arg(rows);
        QDir().mkpath(home);
        // Each size gets its own home folder, set before its library is written and passed to the
        // separate program starts.
        qputenv("HOME", home.toLocal8Bit());
        if (!writeLibrary(rows)) {
            print(QStringLiteral("could not write a library of %1 rows").arg(rows));
            return 1;
        }
        // Median of rounds separate starts of the program, each given up to 120000 ms to show its
        // window.
        const double window =
            display ? median(timeWindowStarts(QStringLiteral(QUILLET_PROGRAM), home, rounds, 120000)) : -1;
        windows.insert(rows, window);
        // Size 0 skips the in-process figures, which need a middle row to select.
        const Figures figures = rows > 0 ? measureInProcess(rows, rounds, widgetRowsMax) : Figures();
        // A page figure of -1 means finishFill timed out, since measureInProcess then returns its
        // defaults.
        if (rows > 0 && figures.page < 0) {
            print(QStringLiteral("the library page of %1 rows did not fill").arg(rows));
            return 1;
        }
        all.insert(rows, figures);
        print(QStringLiteral("%1 %2 %3 %4 %5 %6")
                  .arg(rows, 6)
                  .arg(ms(window), 11)
                  .arg(ms(figures.page), 11)
                  .arg(ms(figures.refill), 11)
                  .arg(ms(figures.plainList), 11)
                  .arg(ms(figures.widgetList), 12));
    }
    // Only when both sizes were run; a page of 400 ms at 4000 rows against 100 ms at 1000 rows
    // prints "4.00 x".
    if (all.contains(1000) && all.contains(4000))
        print(QStringLiteral("4000 rows against 1000: page %1 x, refill %2 x")
                  .arg(all[4000].page / all[1000].page, 0, 'f', 2)
                  .arg(all[4000].refill / all[1000].refill, 0, 'f', 2));
    // Needs both window figures, so it prints only with a display and when sizes 0 and 1000 were
    // both run.
    if (windows.value(0, -1) > 0 && windows.value(1000, -1) > 0)
        print(QStringLiteral("window with 1000 rows against an empty library: %1 ms more")
                  .arg(windows[1000] - windows[0], 0, 'f', 1));
    print(QStringLiteral("load average at the end: ") + loadAverage());
    return 0;
}
