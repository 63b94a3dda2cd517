#include "widgets/HelpPage.h"
#include "widgets/SystemBrowser.h"

#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

class TestSystemBrowser : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void cleanup();
    void helpReachesItsSectionWithoutAFragment_data();
    void helpReachesItsSectionWithoutAFragment();
};

void TestSystemBrowser::cleanup()
{
    SystemBrowser::setOpenerForTesting(nullptr);
}

void TestSystemBrowser::helpReachesItsSectionWithoutAFragment_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("whole page") << QString();
    QTest::newRow("project settings") << HelpSections::ProjectSettings;
    QTest::newRow("meta title") << HelpSections::MetaTitle;
    QTest::newRow("meta description") << HelpSections::MetaDescription;
    QTest::newRow("analytics id") << HelpSections::AnalyticsId;
}

// Openers outside GNOME and KDE (xdg-open's generic path) pass a file address on as a plain path, without
// its fragment or query: the section must still be reached from what is left.
void TestSystemBrowser::helpReachesItsSectionWithoutAFragment()
{
    QFETCH(QString, section);
    QList<QUrl> opened;
    SystemBrowser::setOpenerForTesting([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    if (section.isEmpty())
        openHelpPage();
    else
        openHelpSection(section);
    QCOMPARE(opened.size(), 1);
    QVERIFY2(opened.first().isLocalFile(), qPrintable(opened.first().toString()));
    const QString path = opened.first().toLocalFile();
    QVERIFY(path.startsWith(QDir::homePath()));

    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl::fromLocalFile(path));
    const QUrl helpPage = QUrl::fromLocalFile(SystemBrowser::helpPagePath());
    QTRY_COMPARE_WITH_TIMEOUT(page.url().adjusted(QUrl::RemoveFragment), helpPage, 15000);
    QCOMPARE(page.url().fragment(), section);
    QTRY_VERIFY(!loaded.isEmpty() && loaded.last().first().toBool());
    // The section the page landed on is there to be shown. The redirecting page's own load may be the one
    // that finished, so ask again until the help page has parsed.
    if (!section.isEmpty()) {
        // Shared: answers still pending when the page goes are delivered then.
        const auto found = std::make_shared<bool>(false);
        const auto ask = [&] {
            page.runJavaScript(QStringLiteral("!!document.getElementById('%1')").arg(section),
                               [found](const QVariant &result) { *found = *found || result.toBool(); });
            return *found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ask(), 15000);
    }
}

QTEST_MAIN(TestSystemBrowser)
#include "TestSystemBrowser.moc"
