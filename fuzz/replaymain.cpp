// Feeds every file of the seed corpus and of the findings folder (every input that ever
// made a target fail) to the fuzz target once, on each test run:
//   fuzz_<name>_replay CORPUS [FINDINGS]
// A corpus folder that is missing or holds no file fails the run, so that a moved or
// emptied corpus cannot pass unnoticed; the findings folder exists only once something
// was found.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// The number of files fed, or -1 when one cannot be read.
int replay(const QString &folder)
{
    int files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return -1;
        }
        const QByteArray bytes = file.readAll();
        // An exact-size copy, so that a sanitizer build sees any read past the end.
        std::vector<uint8_t> input(bytes.begin(), bytes.end());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++files;
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CORPUS [FINDINGS]\n", argv[0]);
        return 2;
    }
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(corpus).isDir()) {
        std::fprintf(stderr, "no corpus folder %s\n", argv[1]);
        return 1;
    }
    const int seeds = replay(corpus);
    if (seeds < 0)
        return 1;
    if (seeds == 0) {
        std::fprintf(stderr, "the corpus folder %s holds no input\n", argv[1]);
        return 1;
    }
    int findings = 0;
    if (argc == 3 && QFileInfo::exists(QString::fromLocal8Bit(argv[2]))) {
        findings = replay(QString::fromLocal8Bit(argv[2]));
        if (findings < 0)
            return 1;
    }
    std::printf("replayed %d inputs (%d seeds, %d findings)\n", seeds + findings, seeds, findings);
    return 0;
}
