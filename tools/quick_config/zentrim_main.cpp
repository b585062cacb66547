// Zentrim: the application object runs the one dialog and ends the program when it closes.
#include <QApplication>
#include <cstdio>

#include "qzpccomm_binding.h"
#include "zentrimdlg.h"

namespace {

class CZentrimApp {
  public:
    int InitInstance(int argc, char** argv) {
        QApplication app(argc, argv);
        if (!qz::BindQzpccomm()) {
            std::fprintf(stderr, "Zentrim: the device link library lacks an operation\n");
            return 1;
        }
        zentrim::CZentrimDlg dialog;
        dialog.exec();
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    CZentrimApp theApp;
    return theApp.InitInstance(argc, argv);
}
