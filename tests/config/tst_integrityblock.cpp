/*
 * Tests the configuration integrity block and the XML guard with Qt Test data-driven slots. The
 * hash and HMAC helpers are checked against fixed known-answer digests. Then come how compose and
 * create build the block, how check splits a text into XML and trailing block, and which inputs
 * XmlGuard::check and prepare accept and what whitespace prepare removes. Each *_data slot fills a
 * table that the slot of the same name reads with QFETCH, so both must agree on column names,
 * order and types.
 */
#include "config/integrityblock.h"
#include "config/xmlguard.h"

#include <QTest>

using vx::IntegrityBlock;

class TestIntegrityBlock : public QObject
{
    Q_OBJECT

private slots:
    void hmacSha256_data();
    void hmacSha256();
    void sha256_data();
    void sha256();
    void layout();
    void freshKeys();
    void check_data();
    void check();
    void guard_data();
    void guard();
    void prepare_data();
    void prepare();
};

// The smallest sealed document used below; the tamper rows find its "1.3" with indexOf and change
// the last digit, so the text must keep exactly one "1.3".
static const QByteArray Xml = "<?xml version=\"1.0\"?>\n<vxcangw version=\"1.3\">\n</vxcangw>\n";

void TestIntegrityBlock::hmacSha256_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");
    QTest::newRow("RFC 4231 case 1")
        << QByteArray(20, '\x0b') << QByteArray("Hi There")
        << QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("RFC 4231 case 2")
        << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
        << QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

void TestIntegrityBlock::hmacSha256()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);
    // toHex yields lowercase digits, so every expected digest in the data rows must be lowercase.
    QCOMPARE(IntegrityBlock::hmacSha256(key, data).toHex(), mac);
}

void TestIntegrityBlock::sha256_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("FIPS 180 abc") << QByteArray(
        "abc") << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("FIPS 180 two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A null QByteArray must hash as a zero-length message rather than fail.
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

void TestIntegrityBlock::sha256()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, digest);
    QCOMPARE(IntegrityBlock::sha256(data).toHex(), digest);
}

void TestIntegrityBlock::layout()
{
    // Thirty-two hex digits give a 16-byte key; fromHex turns them into raw bytes for the HMAC,
    // while compose is given the hex text itself.
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    // Upper case because the block holds only uppercase hex digits, as freshKeys also requires.
    const QString mac = QString::fromLatin1(
        IntegrityBlock::hmacSha256(QByteArray::fromHex(key.toLatin1()), Xml).toHex().toUpper());
    // The block alternates four groups of 8 key digits and 16 MAC digits, 4 × (8 + 16) = 96
    // characters; for example it starts with "00112233" followed by the first 16 MAC digits.
    const QString expected = key.mid(0, 8) + mac.mid(0, 16) + key.mid(8, 8) + mac.mid(16, 16) + key.mid(16, 8)
        + mac.mid(32, 16) + key.mid(24, 8) + mac.mid(48, 16);
    QCOMPARE(IntegrityBlock::compose(key, Xml), expected);
}

void TestIntegrityBlock::freshKeys()
{
    QString first, second, error;
    QVERIFY(IntegrityBlock::create(Xml, first, error));
    // Two blocks for the same text must differ, so create cannot take its key from the text alone.
    QVERIFY(IntegrityBlock::create(Xml, second, error));
    QCOMPARE(first.size(), IntegrityBlock::Length);
    QVERIFY(first != second);
    // Lowercase hex would fail here: only 0–9 and A–F are accepted.
    for (QChar c : first)
        QVERIFY2((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'), qPrintable(first));
}

void TestIntegrityBlock::check_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("xmlLength");

    const QString xml = QString::fromLatin1(Xml);
    QString block, error;
    // The return value is not checked here; freshKeys already verifies create.
    IntegrityBlock::create(Xml, block, error);
    // check reports where the XML part ends, so for a sealed text this is the length of the XML
    // before the block.
    const int sealed = int(xml.size());
    QTest::newRow("sealed") << xml + block << int(IntegrityBlock::Check::Valid) << sealed;

    QString changed = xml + block;
    // indexOf("1.3") + 2 is the digit '3', so the version becomes "1.2": one character changed in
    // the sealed XML.
    changed[changed.indexOf(u"1.3") + 2] = u'2';
    QTest::newRow("one character changed") << changed << int(IntegrityBlock::Check::Invalid) << sealed;

    QString badMac = xml + block;
    // Sets the character at index 8 to '0', or to '1' if it already is '0', so the text always
    // differs from the sealed one.
    badMac[8] = badMac[8] == u'0' ? u'1' : u'0';
    QTest::newRow("block changed") << badMac << int(IntegrityBlock::Check::Invalid) << sealed;

    QString badKey = xml + block;
    // sealed + 3 lies in the first 8-digit key group of the block; a non-hex digit there must give
    // Invalid, not Absent.
    badKey[sealed + 3] = u'G';
    QTest::newRow("key digit not hexadecimal") << badKey << int(IntegrityBlock::Check::Invalid) << sealed;

    QString crlf = xml;
    // A block sealed over LF text must still verify after every LF becomes CRLF, and the reported
    // length is that of the CRLF text.
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QTest::newRow("CRLF line ends") << crlf + block << int(IntegrityBlock::Check::Valid) << int(crlf.size());

    QString crlfChanged = crlf + block;
    crlfChanged[crlfChanged.indexOf(u"1.3") + 2] = u'2';
    QTest::newRow("CRLF line ends, changed")
        << crlfChanged << int(IntegrityBlock::Check::Invalid) << int(crlf.size());

    // The last 96 characters are all spaces rather than a block, so the result is Invalid and the
    // length is size − 96, which is xml.size() + 4.
    const QString handWritten = xml + QString(100, u' ');
    QTest::newRow("hand-written, spaces after the root")
        << handWritten << int(IntegrityBlock::Check::Invalid) << int(handWritten.size() - 96);
    // Xml is shorter than 96 characters, so the root end tag falls inside the last 96 and the
    // whole text counts as unsealed XML.
    QTest::newRow("hand-written, root end in the last 96")
        << xml << int(IntegrityBlock::Check::Absent) << sealed;
    QTest::newRow("empty") << QString() << int(IntegrityBlock::Check::Absent) << 0;
}

void TestIntegrityBlock::check()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(int, xmlLength);
    // Starting at −1 makes the comparison fail if check never writes the length.
    qsizetype length = -1;
    QCOMPARE(int(IntegrityBlock::check(text, length)), result);
    QCOMPARE(int(length), xmlLength);
}

void TestIntegrityBlock::guard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QString many = QStringLiteral("<vxcangw");
    // Exactly MaxAttributes attributes must pass, and one more, in single quotes, must fail.
    for (int i = 0; i < vx::XmlGuard::MaxAttributes; ++i)
        many += QStringLiteral(" a%1=\"x\"").arg(i);
    QTest::newRow("attributes at the limit") << many + QStringLiteral("/>") << true;
    QTest::newRow("attributes beyond the limit") << many + QStringLiteral(" b='y'/>") << false;
    // Two hundred '=' signs inside quoted values, in both quote styles, must not be counted as
    // attributes.
    QTest::newRow("equal signs inside values")
        << QStringLiteral("<a b=\"%1\" c='%1'/>").arg(QString(200, u'=')) << true;
    // DOCTYPE and ENTITY declarations are refused, but the same text inside a comment or CDATA is
    // accepted.
    QTest::newRow("doctype") << QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE vxcangw [<!ENTITY a \"b\">]><vxcangw/>")
                             << false;
    QTest::newRow("entity declaration") << QStringLiteral("<!ENTITY a \"b\"><vxcangw/>") << false;
    QTest::newRow("doctype in a comment") << QStringLiteral("<!-- <!DOCTYPE x> --><vxcangw/>") << true;
    QTest::newRow("doctype in CDATA")
        << QStringLiteral("<vxcangw><name><![CDATA[<!DOCTYPE x>]]></name></vxcangw>") << true;
    // Entity references, named or numeric, are accepted; only declarations are refused.
    QTest::newRow("predefined entities")
        << QStringLiteral("<vxcangw name=\"&amp;&#x41;\">&lt;&gt;</vxcangw>") << true;
    // An unterminated comment is not by itself a reason for the guard to refuse the text.
    QTest::newRow("unterminated comment") << QStringLiteral("<vxcangw><!-- ") << true;
}

void TestIntegrityBlock::guard()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QString error;
    QCOMPARE(vx::XmlGuard::check(text, error), accepted);
    // Every refusal gives the same message, and acceptance leaves the error empty.
    QCOMPARE(error, accepted ? QString() : QStringLiteral("Not a valid VX CAN GW configuration."));
    QString prepared = text;
    QString prepareError;
    // prepare must accept and refuse exactly the inputs that check does, with the same message; it
    // edits its argument, hence the copy.
    QCOMPARE(vx::XmlGuard::prepare(prepared, prepareError), accepted);
    QCOMPARE(prepareError, error);
}

void TestIntegrityBlock::prepare_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("xml");

    auto row = [](const char *name, const char *text, const char *xml) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(xml);
    };
    // Whitespace-only runs between tags go, including the one after the XML declaration, but the
    // newline after the root end stays.
    row("indentation", "<?xml version=\"1.0\"?>\n<a>\n  <b x=\"1\">\n    <c>t</c>\n  </b>\n  <d/>\n</a>\n",
        "<?xml version=\"1.0\"?><a><b x=\"1\"><c>t</c></b><d/></a>\n");
    row("tabs and CRLF", "<a>\r\n\t<b/>\r\n</a>", "<a><b/></a>");
    // Whitespace that is the whole content of a leaf element is its text and stays; runs between
    // sibling tags go.
    row("leaf of whitespace", "<a> <b>  </b> <c>\n</c></a>", "<a><b>  </b><c>\n</c></a>");
    // A run that holds any non-space character is text and is kept whole.
    row("text around tags", "<a> x <b/> y </a>", "<a> x <b/> y </a>");
    row("before the first markup", "  <a> </a>", "  <a> </a>");
    // The run before a comment stays; after a comment, the run before </a> stays but the run
    // before <c/> goes.
    row("around a comment", "<a> <!-- c --> </a><b> <!-- c --> <c/></b>",
        "<a> <!-- c --> </a><b> <!-- c --><c/></b>");
    // Whitespace after a CDATA section or a processing instruction is kept.
    row("after CDATA and a processing instruction", "<a><![CDATA[x]]> </a><b><?p?> </b>",
        "<a><![CDATA[x]]> </a><b><?p?> </b>");
    // Quoted '>' and '/' neither end a tag nor make it empty; the run between <b .../> and </c>
    // goes.
    row("quoted '>' and '/'", "<a x=\">\" y='/'> </a><b x=\"/\" /> </c>",
        "<a x=\">\" y='/'> </a><b x=\"/\" /></c>");
    // No-break and em spaces are not removable whitespace.
    row("other spaces", "<a>\u00a0<b/>\u2003</a>", "<a>\u00a0<b/>\u2003</a>");
    // After an unterminated quote, only the run before it is removed and the rest stays as
    // written.
    row("unterminated tag", "<a> <b x=\"> </a>", "<a><b x=\"> </a>");
}

// The reader sees the text without the whitespace that no reading can see.
void TestIntegrityBlock::prepare()
{
    QFETCH(QString, text);
    QFETCH(QString, xml);
    QString prepared = text;
    QString error;
    // On these inputs prepare always succeeds, so only the removed whitespace differs from the
    // input.
    QVERIFY(vx::XmlGuard::prepare(prepared, error));
    QCOMPARE(prepared, xml);
    QVERIFY(error.isEmpty());
}

QTEST_GUILESS_MAIN(TestIntegrityBlock)
#include "tst_integrityblock.moc"
