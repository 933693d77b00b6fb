/*
 * Pins down how JVM options are rendered for display: which values give way to ****, and how a
 * long list is shortened for a box. Each _data method fills a table, and Qt Test runs the method
 * of the same name without the suffix once per row. The masking rows pass through all three
 * functions under test, so the single option, the joined line and the shortened line have to
 * agree.
 */
#include "jvmoptionsline.h"

#include <QTest>

class JvmOptionsLineTest : public QObject
{
    Q_OBJECT

private slots:
    void masksSecrets_data();
    void masksSecrets();
    void shortensForABox_data();
    void shortensForABox();
};

void JvmOptionsLineTest::masksSecrets_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("a key store's password") << QByteArray("-Djavax.net.ssl.keyStorePassword=hunter2")
                                            << QByteArray("-Djavax.net.ssl.keyStorePassword=****");
    QTest::newRow("passwd, upper case") << QByteArray("-DDB_PASSWD=x") << QByteArray("-DDB_PASSWD=****");
    // The value starts after the first equals sign: splitting at the last one would leave "a=" of
    // the secret readable.
    QTest::newRow("secret") << QByteArray("-Dapp.clientSecret=a=b") << QByteArray("-Dapp.clientSecret=****");
    QTest::newRow("token") << QByteArray("-Dgithub.Token=ghp_1") << QByteArray("-Dgithub.Token=****");
    QTest::newRow("credential") << QByteArray("-Daws.credentials=k") << QByteArray("-Daws.credentials=****");
    QTest::newRow("an empty value") << QByteArray("-Dpassword=") << QByteArray("-Dpassword=****");
    // Without an equals sign there is no value to hide, so no stars appear, unlike the empty value
    // above.
    QTest::newRow("no value at all") << QByteArray("-Dpassword") << QByteArray("-Dpassword");
    QTest::newRow("the word only in the value") << QByteArray("-Duser=password")
                                                << QByteArray("-Duser=password");
    QTest::newRow("another option naming a secret")
            << QByteArray("-XX:Flags=password") << QByteArray("-XX:Flags=password");
    QTest::newRow("an ordinary property") << QByteArray("-Dfile.encoding=UTF-8")
                                          << QByteArray("-Dfile.encoding=UTF-8");
}

void JvmOptionsLineTest::masksSecrets()
{
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, shown);
    QCOMPARE(shownJvmOption(option), shown);
    QCOMPARE(shownJvmOptions({ "-Xmx64m", option }), "-Xmx64m " + shown);
    QCOMPARE(shortenedJvmOptions({ option }), shown);
}

// Padding to three digits keeps the options equally long up to a count of 1000: "-Dp=" and "007"
// make 7 bytes, on which the expected cut-off below rests.
static QByteArrayList numberedOptions(int count, const QByteArray &prefix)
{
    QByteArrayList options;
    for (int i = 0; i < count; ++i)
        options.append(prefix + QByteArray::number(i).rightJustified(3, '0'));
    return options;
}

void JvmOptionsLineTest::shortensForABox_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QByteArray>("shown");

    const QByteArray longPath = "-Djava.class.path=" + QByteArray(400, 'a');
    QTest::newRow("a few options: unchanged") << QByteArrayList{ "-Xmx64m", "-Dx=1" }
                                              << QByteArray("-Xmx64m -Dx=1");
    QTest::newRow("a long option is cut")
            << QByteArrayList{ longPath, "-Xmx64m" }
            << longPath.first(maximumBoxOptionLength) + "... -Xmx64m";
    // 250 options of 7 bytes and a space: after 125 of them the line holds 999 bytes, and one
    // more is shown.
    QTest::newRow("many options: the rest counted")
            << numberedOptions(250, "-Dp=") << numberedOptions(126, "-Dp=").join(' ') + " (124 more not shown)";
    // The two bytes of this character straddle the limit: its first byte would be the last one
    // allowed. The cut therefore moves back by one byte and leaves only the letters before it.
    QTest::newRow("a cut never splits a character")
            << QByteArrayList{ QByteArray(maximumBoxOptionLength - 1, 'a') + "\xc3\xa9" + "tail" }
            << QByteArray(maximumBoxOptionLength - 1, 'a') + "...";
}

void JvmOptionsLineTest::shortensForABox()
{
    QFETCH(QByteArrayList, options);
    QFETCH(QByteArray, shown);
    QCOMPARE(shortenedJvmOptions(options), shown);
}

QTEST_APPLESS_MAIN(JvmOptionsLineTest)
#include "tst_jvmoptionsline.moc"
