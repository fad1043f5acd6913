#include "ui/application.h"

#include "core/runtime_error.h"

#include <exception>

namespace dyx::ui {

namespace {

// A failure that no error record describes yet, as the handler receives errors.
ErrorRecord recordOf(const std::exception* e) {
    ErrorRecord rec;
    rec.genCode = 0;
    rec.subsystem = "DYXWIN";
    rec.severity = 2;
    rec.description = e ? e->what() : "Erro desconhecido";
    rec.operation = "janela";
    rec.canDefault = true; // the slot is over; the user may go on without it
    return rec;
}

void report(const ErrorRecord& rec) {
    try {
        raiseError(rec);
    } catch (const RuntimeError&) {
        // Without a handler there is nobody to ask: the slot simply ends.
    }
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RuntimeError&) {
        // Reported already; the user chose to go on without the operation.
    } catch (const std::exception& e) {
        report(recordOf(&e));
    } catch (...) {
        report(recordOf(nullptr));
    }
    return true;
}

} // namespace dyx::ui
