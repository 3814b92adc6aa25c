/*
 * Repeats the settings dialog and the connection steps until the register is ready or the user
 * gives up. ConfigureAndConnect wraps Connect so that an exception ends as a message and false;
 * Connect calls SettingsLoop at the head of each round, then readies the processors, tax rates,
 * link and printer in that order. A failed step goes back to the dialog, except that a missing tax
 * label ends the attempt.
 */
#include "register_app/settings/ConnectLoop.h"

#include <exception>
#include <string>

#include "foundation/mlib/FileError.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ConnectHost.h"
#include "register_app/settings/ProcessorSteps.h"
#include "register_app/settings/SettingsLink.h"

namespace {

// The link is paused while the dialog is open and never stays so, however
// the loop is left.
class PauseLink {
public:
    explicit PauseLink(SettingsLink& link) : link_(link) { link_.SetPaused(true); }
    ~PauseLink() { link_.SetPaused(false); }
    PauseLink(const PauseLink&) = delete;
    PauseLink& operator=(const PauseLink&) = delete;

private:
    SettingsLink& link_;
};

void ReportException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const MLib::FileError& e) {
        e.ReportError();
    } catch (const std::exception& e) {
        sys::reportError(sys::fromUtf8(e.what()));
    } catch (...) {
        sys::reportError(u"Neočekivana greška.");
    }
}

bool Connect(CTrobConf& conf, ProcessorSteps& client, SettingsLink& link, ConnectHost& host, bool force) {
    bool failed = false;
    for (;;) {
        // Cancelling ends the attempt only if the record is incomplete or a step has failed;
        // otherwise the settings already held are used. failed is never reset, so after one
        // failure a later cancel also ends it.
        if (!conf.SettingsLoop(force, link, host) && (!conf.rec.complete || failed))
            return false;
        // From the second round on the dialog opens even for a complete record.
        force = true;
        if (conf.rec.vpfrUsed && !client.InitVpfr(false)) {
            failed = true;
            continue;
        }
        client.InitLpfr();
        client.ChooseProcessor(true, false, false);
        if (!client.LoadTaxRates(true)) {
            failed = true;
            continue;
        }
        if (!client.AnyTaxLabel()) {
            host.ReportMessage(u"Nije uspelo učitavanje poreskih stopa sa PFR-a.", false, true, 2, true);
            return false;
        }
        if (!link.Start()) {
            // Cancel must end the attempt here too: the record is complete,
            // so the loop would otherwise open the dialog for ever.
            failed = true;
            conf.MarkIncomplete();
            continue;
        }
        const std::u16string printer = conf.rec.printerName.get();
        if (!printer.empty() && !host.SelectPrinterByName(printer)) {
            MsgBox(u"Nije uspela selekcija podrazumevanog štampača.", MB_ICONWARNING);
            failed = true;
            continue;
        }
        if (conf.rec.complete)
            return true;
    }
}

}  // namespace

bool CTrobConf::SettingsLoop(bool force, SettingsLink& link, ConnectHost& host) {
    {
        // The inner block ends the pause before link.Start below.
        PauseLink paused(link);
        while (!rec.complete || force) {
            if (!host.RunSettingsDialog())
                return false;
            // One OK satisfies force; an incomplete record still brings the dialog back.
            force = false;
        }
    }
    if (rec.complete) {
        link.Start();
        const std::u16string printer = rec.printerName.get();
        if (!printer.empty())
            host.SelectPrinterByName(printer);
    }
    return true;
}

bool ConfigureAndConnect(CTrobConf& conf, ProcessorSteps& client, SettingsLink& link, ConnectHost& host,
                         bool force) {
    try {
        return Connect(conf, client, link, host, force);
    } catch (...) {
        // A link paused in SettingsLoop has already been resumed by unwinding when the message
        // appears.
        ReportException(std::current_exception());
        return false;
    }
}
