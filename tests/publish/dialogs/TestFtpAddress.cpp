// The profile wizard's address arithmetic: server address, proposed and confirmed web addresses, names.
#include "publish/dialogs/FtpAddress.h"

#include <QtTest>

// Data-driven tests of the static helpers in FtpAddress. Each *_data slot builds a table of rows,
// and QtTest runs the slot of the same name without the suffix once per row. QFETCH pulls that
// row's columns by the names given to addColumn.
class TestFtpAddress : public QObject
{
    Q_OBJECT
private slots:
    void splitServerAddress_data();
    void splitServerAddress();
    void proposeWebAddress_data();
    void proposeWebAddress();
    void deriveWebRoot_data();
    void deriveWebRoot();
    void folderNames_data();
    void folderNames();
};

void TestFtpAddress::splitServerAddress_data()
{
    // Input is the address as typed; the expected outputs are the host and the folder that follows
    // it.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::newRow("host") << "ftp.example.com"
                          << "ftp.example.com"
                          << "";
    // Blanks around the typed address are trimmed before it is split.
    QTest::newRow("blanks") << "  ftp.example.com  "
                            << "ftp.example.com"
                            << "";
    // The scheme is dropped from the host, and the folder keeps its leading slash.
    QTest::newRow("scheme and folders") << "ftp://ftp.example.com/www/demos"
                                        << "ftp.example.com"
                                        << "/www/demos";
    // The scheme is recognised whatever its letter case.
    QTest::newRow("upper-case scheme") << "FTP://example.com/a"
                                       << "example.com"
                                       << "/a";
    // An sftp scheme is stripped just as ftp is.
    QTest::newRow("sftp scheme") << "sftp://example.com"
                                 << "example.com"
                                 << "";
    // A folder keeps its trailing slash here, unlike the web root from deriveWebRoot, which loses
    // it.
    QTest::newRow("folder without scheme") << "example.com/a/"
                                           << "example.com"
                                           << "/a/";
    // Empty input gives an empty host and an empty folder; no failure is reported.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestFtpAddress::splitServerAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, folder);
    // splitServerAddress returns nothing and writes both results through the pointers. These start
    // empty, so a value that is never written shows up as a mismatch against a non-empty
    // expectation.
    QString gotHost;
    QString gotFolder;
    FtpAddress::splitServerAddress(address, &gotHost, &gotFolder);
    QCOMPARE(gotHost, host);
    QCOMPARE(gotFolder, folder);
}

void TestFtpAddress::proposeWebAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("projectPath");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("ftp. becomes www.") << "ftp.example.com" << false << ""
                                       << "http://www.example.com";
    // The https flag picks the scheme, and the project path follows the host after one slash.
    QTest::newRow("https") << "ftp.example.com" << true << "demos"
                           << "https://www.example.com/demos";
    // A first path segment that is a usual web root folder is not part of the web address, so it
    // is removed.
    QTest::newRow("leading web root dropped") << "example.com" << false << "public_html/demos"
                                              << "http://example.com/demos";
    // A path made only of a web root folder leaves the bare host, with no trailing slash.
    QTest::newRow("web root alone") << "example.com" << false << "htdocs"
                                    << "http://example.com";
    // Only the first segment is checked: "www" deeper in the path stays.
    QTest::newRow("only a leading web root") << "example.com" << false << "demos/www/x"
                                             << "http://example.com/demos/www/x";
    // Web roots match whole segments, so names that merely contain "public" or "html" are kept.
    QTest::newRow("names holding a web root stay") << "example.com" << false << "mypublic/xhtml"
                                                   << "http://example.com/mypublic/xhtml";
    // A numeric IPv4 host cannot become a web name: the result is the scheme alone, and the
    // project path is ignored.
    QTest::newRow("IPv4 host: scheme only") << "192.168.1.20" << true << "www/demos"
                                            << "https://";
}

void TestFtpAddress::proposeWebAddress()
{
    QFETCH(QString, host);
    QFETCH(bool, https);
    QFETCH(QString, projectPath);
    QFETCH(QString, proposal);
    // Whole strings are compared, so an extra or missing slash fails the row.
    QCOMPARE(FtpAddress::proposeWebAddress(host, https, projectPath), proposal);
}

void TestFtpAddress::deriveWebRoot_data()
{
    // "valid" is the return value of deriveWebRoot; "webRoot" is the normalised address it writes
    // when valid.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("webRoot");
    // "public_html" as first segment is removed along with the final slash, so
    // ".../public_html/demos/" becomes ".../demos".
    QTest::newRow("web root folder and final slash go")
        << "https://example.com/public_html/demos/" << true << "https://example.com/demos";
    // An address without a scheme is given http.
    QTest::newRow("no scheme is http") << "example.com/demos" << true << "http://example.com/demos";
    // Scheme and host are lower-cased in the result.
    QTest::newRow("upper-case scheme") << "HTTPS://Example.com/demos" << true << "https://example.com/demos";
    QTest::newRow("mypublic stays") << "http://example.com/mypublic" << true << "http://example.com/mypublic";
    QTest::newRow("xhtml stays") << "http://example.com/xhtml/a" << true << "http://example.com/xhtml/a";
    // A web root name that is not the first segment stays.
    QTest::newRow("web root deeper stays")
        << "http://example.com/a/www" << true << "http://example.com/a/www";
    // Repeated slashes collapse to one.
    QTest::newRow("double slashes") << "http://example.com//a//b" << true << "http://example.com/a/b";
    QTest::newRow("host only") << "http://example.com/" << true << "http://example.com";
    // A port after the host is kept as typed.
    QTest::newRow("port kept") << "http://example.com:8080/a" << true << "http://example.com:8080/a";
    // The rows from here on are refused. Their expected webRoot is never compared.
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("scheme only") << "http://" << false << "";
    // An ftp address is refused as a web root; of the schemes shown, only http and https pass.
    QTest::newRow("ftp scheme") << "ftp://example.com/a" << false << "";
    QTest::newRow("script scheme") << "javascript://example.com/%0aalert(1)" << false << "";
    // An address with a query part is refused even though its scheme is http.
    QTest::newRow("query") << "http://example.com/a?x=1" << false << "";
}

void TestFtpAddress::deriveWebRoot()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QFETCH(QString, webRoot);
    QString got;
    // The output string is only compared when deriveWebRoot returns true.
    QCOMPARE(FtpAddress::deriveWebRoot(address, &got), valid);
    if (valid)
        QCOMPARE(got, webRoot);
}

void TestFtpAddress::folderNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("testFolder");
    QTest::addColumn<QString>("newFolder");
    // In an empty folder both helpers give their first name: "dirTest0" for the write test and
    // "new_folder" for a new folder.
    QTest::newRow("empty folder") << QStringList() << "dirTest0"
                                  << "new_folder";
    // Files block names too. Counting goes past every taken name: with "new_folder" and
    // "new_folder_2" taken the suggestion is "new_folder_3", and there is no "_1" step.
    QTest::newRow("taken names, files too")
        << QStringList{"dirTest0", "dirTest1", "new_folder", "new_folder_2"} << "dirTest2"
        << "new_folder_3";
    // The first free name wins, even when a later number is taken, so gaps are filled.
    QTest::newRow("gap") << QStringList{"dirTest1", "new_folder_2"} << "dirTest0"
                         << "new_folder";
    // Names are compared with case, so upper-case variants do not block the lower-case names.
    QTest::newRow("case counts") << QStringList{"DIRTEST0", "New_Folder"} << "dirTest0"
                                 << "new_folder";
}

void TestFtpAddress::folderNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, testFolder);
    QFETCH(QString, newFolder);
    // Both helpers read the same listing of the folder's names.
    QCOMPARE(FtpAddress::writeTestFolderName(names), testFolder);
    QCOMPARE(FtpAddress::newFolderSuggestion(names), newFolder);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since none of them needs widgets.
QTEST_GUILESS_MAIN(TestFtpAddress)
#include "TestFtpAddress.moc"
