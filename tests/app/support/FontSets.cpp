/*
 * Runs a layout test again in child processes, one per font set, and collects the output of those
 * that fail. The parent writes a fontconfig file for each set and starts this same program with
 * two environment variables, one for that file and one naming the set. The child finds its set by
 * that name, takes its font from it and starts no further children.
 */
#include "app/support/FontSets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct FontSet {
    const char* name;
    const char* folder;
    const char* family;
    int pointSize;
    bool optional; // not installed by scripts/setup: used where the machine has it
};

// Small and large desktop fonts of families with different metrics; the URW fonts (they come with
// Ghostscript) stand in for Arial with taller lines.
constexpr FontSet Sets[] = {
    {"DejaVu 9pt", "/usr/share/fonts/truetype/dejavu", "DejaVu Sans", 9, false},
    {"Liberation 12pt", "/usr/share/fonts/truetype/liberation2", "Liberation Sans", 12, false},
    {"DejaVu Serif 11pt", "/usr/share/fonts/truetype/dejavu", "DejaVu Serif", 11, false},
    {"URW 10pt", "/usr/share/fonts/opentype/urw-base35", "Nimbus Sans", 10, true},
};

// Its presence marks a child process, and its value must equal the name of an entry in Sets.
constexpr const char* SetVariable = "GRIDLOOM_FONT_SET";

// Null in the parent, and also for a name that is not in the table; callers then keep the
// machine's fonts.
const FontSet* ThisRunsSet() {
    const QString name = qEnvironmentVariable(SetVariable);
    for (const FontSet& set : Sets)
        if (name == set.name) return &set;
    return nullptr;
}

// Both values go into one arg call, so a percent sign in the folder is not taken for a
// placeholder.
QString Configuration(const QString& folder, const QString& cache) {
    return QString(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%1</dir>
  <cachedir>%2</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
)")
        .arg(folder, cache);
}

} // namespace

QString RerunUnderFontSets(const char* testFunction) {
    // The child runs the same test function and arrives here again; without this return it would
    // start children without end.
    if (qEnvironmentVariableIsSet(SetVariable)) return {};
    QTemporaryDir dir;
    if (!dir.isValid()) return "no temporary folder";
    QString failures;
    for (const FontSet& set : Sets) {
        if (!QDir(set.folder).exists()) {
            // A missing optional set is skipped silently, while a missing required one counts as a
            // failure and the remaining sets still run.
            if (set.optional) continue;
            failures += QString("%1: no folder %2 (scripts/setup installs it)\n").arg(set.name, set.folder);
            continue;
        }
        const QString conf = dir.filePath(QString(set.name).replace(' ', '_') + ".conf");
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(Configuration(set.folder, dir.filePath("cache")).toUtf8()) < 0)
            return "cannot write " + conf;
        // Closing flushes the text, so the child reads a complete configuration.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FONTCONFIG_FILE", conf);
        env.insert(SetVariable, set.name);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {testFunction});
        // Two minutes per set. After the kill the second wait lets the process end before its
        // QProcess is destroyed.
        if (!child.waitForFinished(120000)) {
            failures += QString("%1: the run does not finish\n").arg(set.name);
            child.kill();
            child.waitForFinished();
            continue;
        }
        // The exit code means nothing after a crash, so the exit status is tested first.
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            failures += QString("%1:\n%2\n").arg(set.name, QString::fromLocal8Bit(child.readAll()));
    }
    return failures;
}

void UseFontSetOfThisRun() {
    if (const FontSet* set = ThisRunsSet()) QApplication::setFont(QFont(set->family, set->pointSize));
}

QString FontSetName() {
    const FontSet* set = ThisRunsSet();
    return set ? QString(set->name) : QString("the machine's fonts");
}
