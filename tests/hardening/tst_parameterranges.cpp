// Integer parameters that another writer put into the block as floating-point numbers. The
// readers convert them to integers; numbers beyond the 64-bit range must come out as the
// nearest integer, the same on every processor, and never as what an unchecked conversion
// happens to give (x86-64 gives the least integer for all of them, ARM64 saturates).

#include "runtimeparameters.h"

#include <QCborMap>
#include <QTest>

#include <cmath>
#include <limits>

using namespace ParameterBlock;

// The field an integer parameter is read into.
using ReadInteger = qint64 RuntimeParameters::*;
Q_DECLARE_METATYPE(ReadInteger)

class TestParameterRanges : public QObject
{
    Q_OBJECT

private slots:
    void floatingPointIntegers_data();
    void floatingPointIntegers();
};

void TestParameterRanges::floatingPointIntegers_data()
{
    constexpr qint64 greatest = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    QTest::addColumn<ReadInteger>("read");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<double>("written");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("a fraction is cut off") << ReadInteger(&RuntimeParameters::minimumJavaVersion) << qint64(MinimumJavaVersion) << 17.9 << qint64(17);
    QTest::newRow("a huge minimum version asks for more than any Java has")
            << ReadInteger(&RuntimeParameters::minimumJavaVersion) << qint64(MinimumJavaVersion) << 1e300 << greatest;
    QTest::newRow("just above the integer range")
            << ReadInteger(&RuntimeParameters::minimumJavaVersion) << qint64(MinimumJavaVersion) << 0x1p63 << greatest;
    QTest::newRow("a huge negative minimum version")
            << ReadInteger(&RuntimeParameters::minimumJavaVersion) << qint64(MinimumJavaVersion) << -1e300 << least;
    QTest::newRow("an infinite location mode") << ReadInteger(&RuntimeParameters::jvmLocationMode) << qint64(JvmLocationMode) << infinity << greatest;
    QTest::newRow("a negative infinite JNI version")
            << ReadInteger(&RuntimeParameters::minimumJniVersion) << qint64(MinimumJNIVersion) << -infinity << least;
    QTest::newRow("a JNI version that is no number reads as the default")
            << ReadInteger(&RuntimeParameters::minimumJniVersion) << qint64(MinimumJNIVersion) << std::nan("") << DefaultJniVersion;
    QTest::newRow("a location mode that is no number reads as the default")
            << ReadInteger(&RuntimeParameters::jvmLocationMode) << qint64(JvmLocationMode) << std::nan("") << qint64(InstalledJava);
}

void TestParameterRanges::floatingPointIntegers()
{
    QFETCH(ReadInteger, read);
    QFETCH(qint64, key);
    QFETCH(double, written);
    QFETCH(qint64, expected);
    // Through the decoder, as the launcher meets such a value: a double in the block's map.
    const QByteArray block = QCborValue(QCborMap{{key, written}}).toCbor();
    const RuntimeParametersOutcome outcome = decodeRuntimeParameters(block);
    QCOMPARE(outcome.kind, RuntimeParametersOutcome::Loaded);
    QCOMPARE(outcome.parameters.*read, expected);
}

QTEST_APPLESS_MAIN(TestParameterRanges)
#include "tst_parameterranges.moc"
