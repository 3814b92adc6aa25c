#pragma once
// The configure-and-connect loop: the settings until the record is
// complete, then the processor clients, the tax rates, the accounting link
// and the printer, the settings again after each failure. Start-up runs it
// with force false, the register menu with force true.
class ConnectHost;
class CTrobConf;
class ProcessorSteps;
class SettingsLink;

// False when the attempt ends: the dialog cancelled while the record is
// incomplete or after a failed step, no tax label, or an exception (shown
// with its own report).
bool ConfigureAndConnect(CTrobConf& conf, ProcessorSteps& client, SettingsLink& link, ConnectHost& host,
                         bool force);
