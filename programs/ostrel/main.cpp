// ostrel: makes sure the DOS start-up files of the machine allow 120 open files, as DOS
// programs such as the payroll program need. It reads no arguments and asks nothing.
#include "ostrel/file_ops.h"
#include "ostrel/files_setting.h"
#include "ostrel/signals.h"

int main() {
    ostrel::Signals signals;
    try {
        // Each target on its own: Config.nt being right says nothing about Config.sys.
        if (ostrel::ensureFilesSetting("C:\\Windows\\System32\\Config.nt"))
            signals.beep();
        if (ostrel::ensureFilesSetting("C:\\Config.sys"))
            signals.warning(" Aviso", "Por favor reinicie o computador antes de executar o programa");
    } catch (const ostrel::FileFailure& failure) {
        signals.error("Application Error", ostrel::failureText(failure.error).c_str());
        return 1;
    }
    return 0;
}
