// Where standard error reaches nobody (a Windows GUI program started from Explorer), the
// launcher builds the report of a Java exception itself and shows it as a message; it must
// read as the JVM's own report on standard error. Both are made here from the same failures
// of the real JVM: the report in a VM of this process, the JVM's own by a launcher run of the
// same main class. The test-double JVM cannot say what the real one prints.
#include "exceptionreport.h"
#include "jvmfixture.h"
#include "jvmlibrary.h"
#include "vmcreation.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

enum class FailingStep { FindClass, GetMainMethod, CallMain };

class ExceptionReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsAsTheJvmsOwnReport_data();
    void readsAsTheJvmsOwnReport();
    void noReportWithoutAnException();

private:
    JvmLaunch m_launch;
    JNIEnv *m_env = nullptr;
};

void ExceptionReportTest::initTestCase()
{
    REQUIRE_REAL_JVM();
    JvmEntryPoints entryPoints;
    QVERIFY(loadJvmLibrary(realJavaHome(), entryPoints));
    m_launch = buildJvmOptions(fixtureParameters(realJavaHome(), QString()), QDir(), 0, nullptr, {});
    m_env = createVm(entryPoints, m_launch);
    QVERIFY(m_env);
}

void ExceptionReportTest::cleanupTestCase()
{
    // As the launcher's driver ends a run: the VM, the option data, then the library.
    destroyJavaVm();
    m_launch = JvmLaunch();
    if (jvmLibrarySlot)
        jvmLibrarySlot->unload();
    delete jvmLibrarySlot;
    jvmLibrarySlot = nullptr;
}

// The JVM's report in what the launcher prints: the lines after the heading, up to the line
// of JVM options that some failures end with.
static QByteArray jvmReportIn(const QByteArray &standardError)
{
    QByteArray report = standardError.mid(standardError.indexOf('\n') + 1);
    const qsizetype options = report.indexOf("JVM options: ");
    return options < 0 ? report : report.left(options);
}

void ExceptionReportTest::readsAsTheJvmsOwnReport_data()
{
    QTest::addColumn<QString>("mainClass");
    QTest::addColumn<FailingStep>("failingStep");

    QTest::newRow("exception out of main") << u"fixture.Throws"_s << FailingStep::CallMain;
    QTest::newRow("no main method") << u"fixture.NoMain"_s << FailingStep::GetMainMethod;
    QTest::newRow("failing static initialiser, with its cause")
            << u"fixture.BrokenInitialiser"_s << FailingStep::FindClass;
    QTest::newRow("class not on the class path, with its cause")
            << u"fixture.Missing"_s << FailingStep::FindClass;
}

void ExceptionReportTest::readsAsTheJvmsOwnReport()
{
    QFETCH(QString, mainClass);
    QFETCH(FailingStep, failingStep);

    QString internalName = mainClass;
    internalName.replace(u'.', u'/');
    const jclass mainClassRef = m_env->FindClass(internalName.toUtf8().constData());
    if (failingStep != FailingStep::FindClass) {
        QVERIFY(!m_env->ExceptionCheck());
        const jmethodID mainMethod =
                m_env->GetStaticMethodID(mainClassRef, "main", "([Ljava/lang/String;)V");
        if (failingStep == FailingStep::CallMain) {
            QVERIFY(!m_env->ExceptionCheck());
            m_env->CallStaticVoidMethod(mainClassRef, mainMethod, nullptr);
        }
    }
    QVERIFY(m_env->ExceptionCheck());
    const QString report = pendingExceptionReport(m_env);
    QVERIFY(!m_env->ExceptionCheck());

    QTemporaryDir root;
    const LauncherRun run = runStampedLauncher(root.path(), fixtureParameters(realJavaHome(), mainClass));
    QCOMPARE(run.exitCode, failureExitCode());
    QVERIFY(run.standardError.startsWith("Exception occurred while "));
    QCOMPARE(report.toUtf8(), jvmReportIn(run.standardError));
}

void ExceptionReportTest::noReportWithoutAnException()
{
    QVERIFY(!m_env->ExceptionCheck());
    QCOMPARE(pendingExceptionReport(m_env), QString());
}

QTEST_APPLESS_MAIN(ExceptionReportTest)
#include "tst_exceptionreport.moc"
