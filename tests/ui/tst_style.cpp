/*
 * Checks the dark Style without showing a window. It covers the colours the style writes into a
 * palette, the style sheet read from resources, the images the sheet and the main window load,
 * that each Style owns its own base style, and that installing the style on the application also
 * sets the sheet and palette. The palette and image checks are data-driven, one case per role or
 * per path.
 */
#include "ui/style.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

using vx::Style;

// The dark style: its palette, its style sheet and the images that both the sheet and the
// main window name.
class TestStyle : public QObject
{
    Q_OBJECT
private slots:
    void palette_data();
    void palette();
    void styleSheetIsAsciiWithEveryRule();
    void everyImageTheSheetNamesExists();
    void windowImagesExist_data();
    void windowImagesExist();
    void stylesOwnTheirBase();
    void installedOnTheApplication();
};

void TestStyle::palette_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");
    // Rows not marked disabled check only the Active group; the disabled rows check the greyed
    // values for the same roles.
    const int all = QPalette::Active;
    const int disabled = QPalette::Disabled;
    QTest::newRow("Window") << all << int(QPalette::Window) << QColor(53, 53, 53);
    QTest::newRow("WindowText") << all << int(QPalette::WindowText) << QColor(Qt::white);
    QTest::newRow("WindowText disabled") << disabled << int(QPalette::WindowText) << QColor(127, 127, 127);
    QTest::newRow("Base") << all << int(QPalette::Base) << QColor(42, 42, 42);
    QTest::newRow("AlternateBase") << all << int(QPalette::AlternateBase) << QColor(66, 66, 66);
    QTest::newRow("ToolTipBase") << all << int(QPalette::ToolTipBase) << QColor(Qt::white);
    QTest::newRow("ToolTipText") << all << int(QPalette::ToolTipText) << QColor(53, 53, 53);
    QTest::newRow("Text") << all << int(QPalette::Text) << QColor(Qt::white);
    QTest::newRow("Text disabled") << disabled << int(QPalette::Text) << QColor(127, 127, 127);
    QTest::newRow("Dark") << all << int(QPalette::Dark) << QColor(35, 35, 35);
    QTest::newRow("Shadow") << all << int(QPalette::Shadow) << QColor(20, 20, 20);
    QTest::newRow("Button") << all << int(QPalette::Button) << QColor(53, 53, 53);
    QTest::newRow("ButtonText") << all << int(QPalette::ButtonText) << QColor(Qt::white);
    QTest::newRow("ButtonText disabled") << disabled << int(QPalette::ButtonText) << QColor(127, 127, 127);
    QTest::newRow("BrightText") << all << int(QPalette::BrightText) << QColor(Qt::red);
    QTest::newRow("Link") << all << int(QPalette::Link) << QColor(42, 130, 218);
    QTest::newRow("Highlight") << all << int(QPalette::Highlight) << QColor(42, 130, 218);
    QTest::newRow("Highlight disabled") << disabled << int(QPalette::Highlight) << QColor(80, 80, 80);
    QTest::newRow("HighlightedText") << all << int(QPalette::HighlightedText) << QColor(Qt::white);
    QTest::newRow("HighlightedText disabled")
        << disabled << int(QPalette::HighlightedText) << QColor(127, 127, 127);
}

void TestStyle::palette()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    Style style;
    QPalette palette;
    // polish() writes the dark colours into the palette passed to it, which starts as a default
    // QPalette.
    style.polish(palette);
    QCOMPARE(palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)), colour);
}

void TestStyle::styleSheetIsAsciiWithEveryRule()
{
    QFile file(QStringLiteral(":/style/style.css"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sheet = file.readAll();
    // The check runs byte by byte, so a failure stops at the first byte at or above 0x80.
    for (char c : sheet)
        QVERIFY2(uchar(c) < 0x80, "the sheet is read as Latin-1: ASCII only");
    // Each selector is searched as a plain substring of the raw sheet, so pseudo-states such as
    // :top must appear exactly as written.
    const char *selectors[] = { "QToolTip", "QStatusBar", "QMenuBar::item:pressed", "QMenu::separator",
        "QMenu::indicator", "QToolBar:top", "QToolBar:left", "QToolBar:bottom", "QToolBar:right",
        "QMainWindow::separator", "QSplitter::handle", "QDockWidget::title", "QDockWidget::close-button",
        "QGroupBox::title", "QTabWidget::pane", "QTabBar::tab:selected", "QCheckBox::indicator",
        "QRadioButton::indicator", "QTreeView::branch", "QHeaderView::section", "QScrollBar::handle",
        "QScrollBar::add-line", "QSlider::handle", "QSlider::groove" };
    for (const char *selector : selectors)
        QVERIFY2(sheet.contains(selector), selector);
}

void TestStyle::everyImageTheSheetNamesExists()
{
    QFile file(QStringLiteral(":/style/style.css"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    // Captures resource paths inside url(...): url(:/img/x.png) captures :/img/x.png. Paths that
    // do not start with :/ are not matched.
    const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
    int count = 0;
    for (const QRegularExpressionMatch &match : url.globalMatch(sheet)) {
        QVERIFY2(!QImage(match.captured(1)).isNull(), qPrintable(match.captured(1)));
        ++count;
    }
    // At least 20 references must be found, so a sheet the pattern fails to match cannot pass with
    // no checks at all.
    QVERIFY(count >= 20);
}

void TestStyle::windowImagesExist_data()
{
    QTest::addColumn<QString>("path");
    // The images the main window loads by name from :/img/, one test row per file.
    const char *names[] = { "icon.ico", "add.png", "remove.png", "edit.png", "signal.png", "forward.png",
        "upload.png", "logo.png", "device.png", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "7.png",
        "8.png" };
    for (const char *name : names)
        QTest::newRow(name) << QStringLiteral(":/img/") + QLatin1String(name);
}

void TestStyle::windowImagesExist()
{
    QFETCH(QString, path);
    QVERIFY(!QImage(path).isNull());
}

void TestStyle::stylesOwnTheirBase()
{
    // A base shared between styles would go with the first style destroyed.
    auto *first = new Style;
    auto *second = new Style;
    QVERIFY(first->baseStyle() != second->baseStyle());
    // After the first style is deleted, the second's base must still answer: its name is fusion
    // and a metric query returns a non-negative value.
    delete first;
    QCOMPARE(second->baseStyle()->name(), QStringLiteral("fusion"));
    QVERIFY(second->pixelMetric(QStyle::PM_ButtonMargin) >= 0);
    delete second;
}

void TestStyle::installedOnTheApplication()
{
    // QApplication takes ownership of the style. Installing it must also set the application's
    // style sheet and window colour.
    QApplication::setStyle(new Style);
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QToolTip")));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
}

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
