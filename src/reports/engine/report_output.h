#pragma once
// A prepared report on paper and as a PDF: every sheet painted, or the pages a print dialog chose.
#include "reports/engine/prepared_report.h"

#include <functional>

class QPagedPaintDevice;

// Paints every page onto a printer or a PDF writer, one sheet each; or only the pages listed
// (0-based, in that order, a page listed twice printed twice).
void paintAll(const PreparedReport &report, QPagedPaintDevice &device, const QVector<int> &pages = {});
// The sheets a print dialog asked for: pages first..last (1-based; 0 for all), copies times,
// collated (1 2 3 1 2 3) or not (1 1 2 2 3 3).
QVector<int> pagesToPrint(int pageCount, int first, int last, int copies, bool collate);
// Writes the pages (all, or those listed) as a PDF with real text; false when the file cannot be
// written, and then nothing is left under that name.
// title: the document's title in its properties (the report's or the statement's heading).
bool saveReportPdf(const PreparedReport &report, const QString &path, const QVector<int> &pages = {},
                   const QString &title = {});
// A file name for a section's title: the characters file systems refuse replaced, ".pdf" added.
QString sectionFileName(const QString &title);
// Writes each section of the report as a PDF of its own into the folder, named after its title;
// progress(done, total) is told before each file and may stop the work by answering false. The
// message of what failed, or an empty text.
// The file name of each section's PDF, in the sections' order (two of one title told apart).
QStringList sectionPdfNames(const PreparedReport &report);
QString saveSectionPdfs(const PreparedReport &report, const QString &folder,
                        const std::function<bool(int done, int total)> &progress = {});
