/*
 * Answers the Help menu with information boxes placed over the root window. The keys and website
 * answers fetch the text table anew on each call, so they follow a change of language without
 * being told; the version box has fixed English words.
 */
#include "app/help_presenter.h"

#include "app/language_presenter.h"
#include "app/product.h"
#include "window/dialogs.h"
#include "window/flight_keys.h"

#include <QUrl>

using namespace Qt::StringLiterals;

HelpPresenter::HelpPresenter(QWidget* root, Dialogs& dialogs, const LanguagePresenter& language, QObject* parent)
    : QObject(parent), root(root), dialogs(dialogs), language(language) {}

void HelpPresenter::show_version_info() {
    const QString text = product::name + u'\n' + u"© KELDRO Corporation. All rights reserved."_s + u"\n\n"_s +
                         u"Version: "_s + product::version;
    dialogs.show_information(root, u"Information"_s, text);
}

void HelpPresenter::open_website() {
    const TextTable& d = language.texts();
    // The box is the fallback when the address could not be opened.
    if (!dialogs.open_url(QUrl(product::maker_web_address)))
        dialogs.show_information(root, d[u"m_web"_s], d[u"web_no_browser"_s].arg(product::maker_web_address));
}

void HelpPresenter::show_flight_keys() {
    const TextTable& d = language.texts();
    dialogs.show_information(root, d[u"m_keys"_s], flight_keys_help(d));
}
