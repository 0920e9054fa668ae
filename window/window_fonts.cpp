#include "window/window_fonts.h"

using namespace Qt::StringLiterals;

QString choose_font_family(const QStringList& installed) {
    // Each face in the order of preference, with the names it goes by.
    const QList<QStringList> faces = {{u"나눔고딕"_s, u"NanumGothic"_s}, {u"맑은 고딕"_s, u"Malgun Gothic"_s}};
    for (const QStringList& names : faces) {
        for (const QString& name : names) {
            if (installed.contains(name))
                return name;
        }
    }
    return u"Arial"_s;
}
