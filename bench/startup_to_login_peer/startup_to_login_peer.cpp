// The peer of startup_to_login_bench: a bare Qt Widgets program that makes
// the processor calls listed in a file with plain cpprestsdk, one after the
// other as the register makes them, then shows a dialog and ends once it is
// on screen.
//   startup_to_login_peer BASE_URL CALLS_FILE
// CALLS_FILE: one call a line, "METHOD<TAB>TARGET<TAB>BODY".
// cpprestsdk's U() macro would break Qt's headers.
#define _TURN_OFF_PLATFORM_STRING
#include <cpprest/http_client.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: startup_to_login_peer BASE_URL CALLS_FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    web::http::client::http_client client(utility::conversions::to_string_t(argv[1]));
    std::ifstream calls(argv[2]);
    std::string line;
    while (std::getline(calls, line)) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        web::http::http_request request(line.substr(0, a));
        request.set_request_uri(line.substr(a + 1, b - a - 1));
        request.headers().add("Accept", "application/json");
        if (b + 1 < line.size())
            request.set_body(line.substr(b + 1), "application/json");
        const web::http::http_response response = client.request(request).get();
        response.extract_string().get();
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Prijava"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Korisnik"), &dialog));
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QLabel(QStringLiteral("Lozinka"), &dialog));
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
    dialog.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
