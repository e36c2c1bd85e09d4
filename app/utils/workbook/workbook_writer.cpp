#include "utils/workbook/workbook_writer.h"

#include <dlfcn.h>
#include <xlsxwriter.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// libxlsxwriter writes its archive through minizip's zip functions, called by name; QuaZip, which
// reads workbooks in the same process, exports functions of the same names that expect its own
// device handles. Loaded with RTLD_DEEPBIND, the library binds to its own minizip first, so the
// two never meet.
struct Xlsxwriter {
    decltype(&workbook_new_opt) newWorkbook = nullptr;
    decltype(&workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&workbook_close) close = nullptr;
    decltype(&lxw_strerror) errorText = nullptr;

    static const Xlsxwriter& get() {
        static const Xlsxwriter loaded = [] {
            Xlsxwriter x;
            void* lib = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
            if (!lib) return x;
            x.newWorkbook = reinterpret_cast<decltype(&workbook_new_opt)>(dlsym(lib, "workbook_new_opt"));
            x.addWorksheet =
                reinterpret_cast<decltype(&workbook_add_worksheet)>(dlsym(lib, "workbook_add_worksheet"));
            x.writeString =
                reinterpret_cast<decltype(&worksheet_write_string)>(dlsym(lib, "worksheet_write_string"));
            x.close = reinterpret_cast<decltype(&workbook_close)>(dlsym(lib, "workbook_close"));
            x.errorText = reinterpret_cast<decltype(&lxw_strerror)>(dlsym(lib, "lxw_strerror"));
            return x;
        }();
        if (!loaded.newWorkbook || !loaded.addWorksheet || !loaded.writeString || !loaded.close ||
            !loaded.errorText)
            throw WorkbookError(
                QStringLiteral("No se encontró la biblioteca de libros de Excel (libxlsxwriter)."));
        return loaded;
    }
};

}  // namespace

QByteArray WorkbookWriter::encode(const QString& sheetName, const Rows& rows) {
    const Xlsxwriter& lxw = Xlsxwriter::get();
    // The library writes only to files: build the workbook in a private folder and read it back.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw WorkbookError(QStringLiteral("No se pudo preparar el libro: ") + folder.errorString());
    const QByteArray path = folder.filePath(QStringLiteral("libro.xlsx")).toLocal8Bit();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows stream to disk: 100,000 records stay small
    const QByteArray tmp = folder.path().toLocal8Bit();
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* workbook = lxw.newWorkbook(path.constData(), &options);
    if (!workbook) throw WorkbookError(QStringLiteral("No se pudo preparar el libro."));
    lxw_worksheet* sheet = lxw.addWorksheet(workbook, sheetName.toUtf8().constData());
    if (!sheet) {
        lxw.close(workbook);
        throw WorkbookError(QStringLiteral("No se pudo preparar la hoja del libro."));
    }
    lxw_error failure = LXW_NO_ERROR;
    for (size_t r = 0; r < rows.size() && failure == LXW_NO_ERROR; ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty()) continue;
            // A text cell, never a formula: write_string stores the characters as they are.
            failure =
                lxw.writeString(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
            if (failure != LXW_NO_ERROR) break;
        }
    }
    const lxw_error closed = lxw.close(workbook);
    if (failure == LXW_NO_ERROR) failure = closed;
    if (failure != LXW_NO_ERROR)
        throw WorkbookError(QStringLiteral("No se pudo escribir el libro: ") +
                            QString::fromUtf8(lxw.errorText(failure)));

    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("No se pudo leer el libro escrito."));
    return file.readAll();
}

void WorkbookWriter::saveAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw WorkbookError(file.errorString());
    // A shop's customers and prices: readable by their owner only, from the first byte on.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw WorkbookError(why);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw WorkbookError(why);
    }
    if (!file.commit()) throw WorkbookError(file.errorString());
}
