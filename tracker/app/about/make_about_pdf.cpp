// Builds the about document shipped beside the programs: the Markdown text, then the
// licence as it stands in the repository.
//
// Usage: make_about_pdf <about.md> <LICENSE> <about.pdf>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {

bool readText(const QString& path, QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_about_pdf <about.md> <LICENSE> <about.pdf>\n");
        return 2;
    }
    QString about;
    QString licence;
    if (!readText(QString::fromLocal8Bit(argv[1]), about) ||
        !readText(QString::fromLocal8Bit(argv[2]), licence)) {
        std::fprintf(stderr, "make_about_pdf: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }

    // The licence is plain text whose paragraphs read the same as Markdown paragraphs.
    QTextDocument document;
    document.setMarkdown(about + "\n\n" + licence);

    const QString output = QString::fromLocal8Bit(argv[3]);
    {
        QPdfWriter writer(output);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle("About Kestrin 2.0");
        writer.setCreator("Kestrin");
        document.print(&writer);
    }
    if (QFileInfo(output).size() <= 0) {
        std::fprintf(stderr, "make_about_pdf: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
