#include "ucVaro.h"

// Every command member: which letters it sends, where to, and whether it waits. The transport under them
// is in ucVaro.cpp.

namespace {

QString decimal(qint16 value)
{
    return QString::number(value);
}

} // namespace

// --- Building blocks ---------------------------------------------------------------------------------

void ucVaro::deviceCommand(const QString &host, const QString &code, const QString &value)
{
    setRemoteHost(host);
    SendCommand(code, QString(), value, true, 0);
}

void ucVaro::getSetting(const QString &i_sIP, const QString &code)
{
    setRemoteHost(i_sIP);
    SendCommand(QStringLiteral("G"), code, QString(), true, 0);
}

void ucVaro::setSetting(const QString &i_sIP, const QString &code, const QString &value)
{
    setRemoteHost(i_sIP);
    SendCommand(QStringLiteral("S"), code, value, true, 0);
}

void ucVaro::onTheFly(const QString &i_sIP, const QString &name, const QString &value)
{
    setRemoteHost(i_sIP);
    SendCommand(QStringLiteral("P"), name, value, true, 0);
}

// --- Device commands ---------------------------------------------------------------------------------

void ucVaro::C_Echo(const QString &i_sRemoteHost)
{
    setRemoteHost(i_sRemoteHost);
    // Only the limited broadcast written exactly so waits for every device before polling.
    const qint32 preWait = i_sRemoteHost == BroadcastHost ? EchoPreWait : 0;
    SendCommand(QStringLiteral("X"), QString(), QString(), true, preWait);
}

void ucVaro::C_AssignIP_Address(const QString &i_sMAC_Address, const QString &i_sNewIP, const QString &i_sPassword)
{
    deviceCommand(BroadcastHost, QStringLiteral("A"), i_sMAC_Address + u'/' + i_sPassword + u'/' + i_sNewIP);
}

void ucVaro::C_FirmwareVersion(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("V"));
}
void ucVaro::C_Initialize(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("I"));
}

void ucVaro::C_Reboot(const QString &i_sIP)
{
    // The device restarts and may never answer: nothing to wait for, ErrCode stays as it was.
    setRemoteHost(i_sIP);
    SendCommand(QStringLiteral("E"), QString(), QString(), false, 0);
}

void ucVaro::C_Login(const QString &i_sIP, const QString &i_sPassword)
{
    deviceCommand(i_sIP, QStringLiteral("L"), i_sPassword);
}

void ucVaro::C_Logout(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("O"));
}
void ucVaro::C_Status(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("U"));
}
void ucVaro::C_Buzz(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("B"));
}
void ucVaro::C_ResetOverflowFlags(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("R"));
}

void ucVaro::C_SelectInBroadcastMode(const QString &i_sMAC_Address)
{
    deviceCommand(BroadcastHost, QStringLiteral("W"), i_sMAC_Address);
}

void ucVaro::C_JumpToBootpad(const QString &i_sIP)
{
    deviceCommand(i_sIP, QStringLiteral("N"));
}

// --- Stored settings ---------------------------------------------------------------------------------
void ucVaro::G_OwerName(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("ON"));
}
void ucVaro::S_OwerName(const QString &i_sIP, const QString &i_sOwnerName)
{
    setSetting(i_sIP, QStringLiteral("ON"), i_sOwnerName);
}

void ucVaro::G_DeviceName(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DN"));
}
void ucVaro::S_DeviceName(const QString &i_sIP, const QString &i_sDeviceName)
{
    setSetting(i_sIP, QStringLiteral("DN"), i_sDeviceName);
}

void ucVaro::G_MAC_Address(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("FE"));
}
void ucVaro::S_MAC_Address(const QString &i_sIP, const QString &i_sMAC_Address)
{
    setSetting(i_sIP, QStringLiteral("FE"), i_sMAC_Address);
}

void ucVaro::G_DHCP(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DH"));
}
void ucVaro::S_DHCP(const QString &i_sIP, qint16 i_iEnabled)
{
    setSetting(i_sIP, QStringLiteral("DH"), decimal(i_iEnabled));
}

void ucVaro::G_IP_Address(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("IP"));
}
void ucVaro::S_IP_Address(const QString &i_sIP, const QString &i_iOwnIP)
{
    setSetting(i_sIP, QStringLiteral("IP"), i_iOwnIP);
}

void ucVaro::G_Port(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("PN"));
}
void ucVaro::S_Port(const QString &i_sIP, const QString &i_sPort)
{
    setSetting(i_sIP, QStringLiteral("PN"), i_sPort);
}

void ucVaro::G_TransportProtocol(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("TP"));
}
void ucVaro::S_TransportProtocol(const QString &i_sIP, qint16 i_iTransportProtocol)
{
    setSetting(i_sIP, QStringLiteral("TP"), decimal(i_iTransportProtocol));
}

void ucVaro::G_BroadcastUDP(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("BU"));
}
void ucVaro::S_BroadcastUDP(const QString &i_sIP, qint16 i_iBroadcastUDP)
{
    setSetting(i_sIP, QStringLiteral("BU"), decimal(i_iBroadcastUDP));
}

void ucVaro::G_InbandCommands(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("IB"));
}
void ucVaro::S_InbandCommands(const QString &i_sIP, qint16 i_iInbandCommands)
{
    setSetting(i_sIP, QStringLiteral("IB"), decimal(i_iInbandCommands));
}

void ucVaro::G_DataLogin(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DL"));
}
void ucVaro::S_DataLogin(const QString &i_sIP, qint16 i_iDataLogin)
{
    setSetting(i_sIP, QStringLiteral("DL"), decimal(i_iDataLogin));
}

void ucVaro::G_ConnectionTimeout(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("CT"));
}
void ucVaro::S_ConnectionTimeout(const QString &i_sIP, qint16 i_iTimeout)
{
    setSetting(i_sIP, QStringLiteral("CT"), decimal(i_iTimeout));
}

void ucVaro::G_RoutingMode(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("RM"));
}
void ucVaro::S_RoutingMode(const QString &i_sIP, qint16 i_iRoutingMode)
{
    setSetting(i_sIP, QStringLiteral("RM"), decimal(i_iRoutingMode));
}

void ucVaro::G_ConnectionMode(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("CM"));
}
void ucVaro::S_ConnectionMode(const QString &i_sIP, qint16 i_iConnectionMode)
{
    setSetting(i_sIP, QStringLiteral("CM"), decimal(i_iConnectionMode));
}

void ucVaro::G_RelaymateLogin(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("TL"));
}
void ucVaro::S_RelaymateLogin(const QString &i_sIP, qint16 i_iRelaymateLogin)
{
    setSetting(i_sIP, QStringLiteral("TL"), decimal(i_iRelaymateLogin));
}

void ucVaro::G_DestinationIP(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DI"));
}
void ucVaro::S_DestinationIP(const QString &i_sIP, const QString &i_sDesIP)
{
    setSetting(i_sIP, QStringLiteral("DI"), i_sDesIP);
}

void ucVaro::G_DestinationPort(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DP"));
}
void ucVaro::S_DestinationPort(const QString &i_sIP, const QString &i_sDesPort)
{
    setSetting(i_sIP, QStringLiteral("DP"), i_sDesPort);
}

void ucVaro::G_GetewayIP(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("GI"));
}
void ucVaro::S_GetewayIP(const QString &i_sIP, const QString &i_sGatewayIP)
{
    setSetting(i_sIP, QStringLiteral("GI"), i_sGatewayIP);
}

void ucVaro::G_Netmask(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("NM"));
}
void ucVaro::S_Netmask(const QString &i_sIP, const QString &i_sNetmask)
{
    setSetting(i_sIP, QStringLiteral("NM"), i_sNetmask);
}

void ucVaro::G_NotificationDestination(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("ND"));
}
void ucVaro::S_NotificationDestination(const QString &i_sIP, const QString &i_sNotificationDestination)
{
    setSetting(i_sIP, QStringLiteral("ND"), i_sNotificationDestination);
}

void ucVaro::G_Pasword(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("PW"));
}
void ucVaro::S_Password(const QString &i_sIP, const QString &i_sPassword)
{
    setSetting(i_sIP, QStringLiteral("PW"), i_sPassword);
}

void ucVaro::G_SerialInterface(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("SI"));
}
void ucVaro::S_SerialInterface(const QString &i_sIP, qint16 i_iSerialInterface)
{
    setSetting(i_sIP, QStringLiteral("SI"), decimal(i_iSerialInterface));
}

void ucVaro::G_FlowControl(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("FC"));
}
void ucVaro::S_FlowControl(const QString &i_sIP, qint16 i_iFlowControl)
{
    setSetting(i_sIP, QStringLiteral("FC"), decimal(i_iFlowControl));
}

void ucVaro::G_DTR_Mode(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("DT"));
}
void ucVaro::S_DTR_Mode(const QString &i_sIP, qint16 i_iDTR_Mode)
{
    setSetting(i_sIP, QStringLiteral("DT"), decimal(i_iDTR_Mode));
}

void ucVaro::G_Baudrate(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("BR"));
}
void ucVaro::S_Baudrate(const QString &i_sIP, qint16 i_iBaudrate)
{
    setSetting(i_sIP, QStringLiteral("BR"), decimal(i_iBaudrate));
}

void ucVaro::G_Parity(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("PR"));
}
void ucVaro::S_Parity(const QString &i_sIP, qint16 i_iParity)
{
    setSetting(i_sIP, QStringLiteral("PR"), decimal(i_iParity));
}

void ucVaro::G_Bits(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("BB"));
}
void ucVaro::S_Bits(const QString &i_sIP, qint16 i_iBits)
{
    setSetting(i_sIP, QStringLiteral("BB"), decimal(i_iBits));
}

void ucVaro::G_SoftEntry(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("SE"));
}
void ucVaro::S_SoftEntry(const QString &i_sIP, qint16 i_iSoftEntry)
{
    setSetting(i_sIP, QStringLiteral("SE"), decimal(i_iSoftEntry));
}

void ucVaro::G_OnTheFly(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("RC"));
}
void ucVaro::S_OnTheFly(const QString &i_sIP, qint16 i_iEnable)
{
    setSetting(i_sIP, QStringLiteral("RC"), decimal(i_iEnable));
}

void ucVaro::G_OnTheFlyPassword(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("OP"));
}
void ucVaro::S_OnTheFlyPassword(const QString &i_sIP, qint16 i_iOnTheFlyPassword)
{
    setSetting(i_sIP, QStringLiteral("OP"), decimal(i_iOnTheFlyPassword));
}

void ucVaro::G_NotificationBitmask(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("NB"));
}
void ucVaro::S_NotificationBitmask(const QString &i_sIP, qint16 i_iNotificationBitmask)
{
    setSetting(i_sIP, QStringLiteral("NB"), decimal(i_iNotificationBitmask));
}

void ucVaro::G_MaximumPacketLength(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("ML"));
}
void ucVaro::S_MaximumPacketLength(const QString &i_sIP, qint16 i_iMaximumPacketLength)
{
    setSetting(i_sIP, QStringLiteral("ML"), decimal(i_iMaximumPacketLength));
}

void ucVaro::G_MaximumIntercharacterDelay(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("MD"));
}
void ucVaro::S_MaximumIntercharacterDelay(const QString &i_sIP, qint16 i_iMaximumIntercharacterDelay)
{
    setSetting(i_sIP, QStringLiteral("MD"), decimal(i_iMaximumIntercharacterDelay));
}

void ucVaro::G_StartOnAnyCharacter(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("SA"));
}
void ucVaro::S_StartOnAnyCharacter(const QString &i_sIP, qint16 i_iStartOnAnyCharacter)
{
    setSetting(i_sIP, QStringLiteral("SA"), decimal(i_iStartOnAnyCharacter));
}

void ucVaro::G_UseStartCharacter(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("F1"));
}
void ucVaro::S_UseStartCharacter(const QString &i_sIP, qint16 i_iUseStartCharacter)
{
    setSetting(i_sIP, QStringLiteral("F1"), decimal(i_iUseStartCharacter));
}

void ucVaro::G_StartCharacterCode(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("S1"));
}
void ucVaro::S_StartCharacterCode(const QString &i_sIP, qint16 i_iStartCharacterCode)
{
    setSetting(i_sIP, QStringLiteral("S1"), decimal(i_iStartCharacterCode));
}

void ucVaro::G_UseStopCharacter(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("U1"));
}
void ucVaro::S_UseStopCharacter(const QString &i_sIP, qint16 i_iUseStopCharacter)
{
    setSetting(i_sIP, QStringLiteral("U1"), decimal(i_iUseStopCharacter));
}

void ucVaro::G_StopCharacterCode(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("E1"));
}
void ucVaro::S_StopCharacterCode(const QString &i_sIP, qint16 i_iStopCharacterCode)
{
    setSetting(i_sIP, QStringLiteral("E1"), decimal(i_iStopCharacterCode));
}

void ucVaro::G_NumberOfPostCharacters(const QString &i_sIP)
{
    getSetting(i_sIP, QStringLiteral("P1"));
}
void ucVaro::S_NumberOfPostCharacters(const QString &i_sIP, qint16 i_iNumberOfPostCharacters)
{
    setSetting(i_sIP, QStringLiteral("P1"), decimal(i_iNumberOfPostCharacters));
}

// --- On-the-fly commands ----------------------------------------------------------------------------

void ucVaro::P_Baudrate(const QString &i_sIP, qint16 i_iBaudrate)
{
    onTheFly(i_sIP, QStringLiteral("BR"), decimal(i_iBaudrate));
}

void ucVaro::P_Parity(const QString &i_sIP, qint16 i_iParity)
{
    onTheFly(i_sIP, QStringLiteral("PR"), decimal(i_iParity));
}

void ucVaro::P_Bits(const QString &i_sIP, qint16 i_iBits)
{
    onTheFly(i_sIP, QStringLiteral("BB"), decimal(i_iBits));
}

void ucVaro::P_FlowControl(const QString &i_sIP, qint16 i_iFlowControl)
{
    onTheFly(i_sIP, QStringLiteral("FC"), decimal(i_iFlowControl));
}

void ucVaro::P_NotificationBitmask(const QString &i_sIP, qint16 i_iNotificationBitmask)
{
    onTheFly(i_sIP, QStringLiteral("NB"), decimal(i_iNotificationBitmask));
}

void ucVaro::P_TransportProtocol(const QString &i_sIP, qint16 i_iTransportProtocol)
{
    onTheFly(i_sIP, QStringLiteral("TP"), decimal(i_iTransportProtocol));
}

void ucVaro::P_RoutingMode(const QString &i_sIP, qint16 i_iRoutingMode)
{
    onTheFly(i_sIP, QStringLiteral("RM"), decimal(i_iRoutingMode));
}

void ucVaro::P_DestinationIP(const QString &i_sIP, const QString &i_sDesIP)
{
    onTheFly(i_sIP, QStringLiteral("DI"), i_sDesIP);
}

void ucVaro::P_DestinationPort(const QString &i_sIP, const QString &i_sDesPort)
{
    onTheFly(i_sIP, QStringLiteral("DP"), i_sDesPort);
}

void ucVaro::P_EstablishConnection(const QString &i_sIP, const QString &i_sDesIP)
{
    onTheFly(i_sIP, QStringLiteral("CE"), i_sDesIP);
}

void ucVaro::P_CloseConnection(const QString &i_sIP)
{
    onTheFly(i_sIP, QStringLiteral("CC"), QString());
}
void ucVaro::P_AbortConnection(const QString &i_sIP)
{
    onTheFly(i_sIP, QStringLiteral("CA"), QString());
}

// The I/O pin commands use a one-letter name; pin number and state follow with no separator.
void ucVaro::P_IO_G_Status(const QString &i_sIP, qint16 i_iIO_Number)
{
    onTheFly(i_sIP, QStringLiteral("G"), decimal(i_iIO_Number));
}

void ucVaro::P_IO_S_Status(const QString &i_sIP, qint16 i_iIO_Number, qint16 i_iStatus)
{
    onTheFly(i_sIP, QStringLiteral("S"), decimal(i_iIO_Number) + decimal(i_iStatus));
}

// --- Generic command ---------------------------------------------------------------------------------

void ucVaro::Z_ExecuteCommand(const QString &i_sIP, const QString &i_sCode, const QString &i_sName,
                              const QString &i_sValue, bool i_blnNeedAck, qint32 i_lDelay)
{
    setRemoteHost(i_sIP);
    SendCommand(i_sCode, i_sName, i_sValue, i_blnNeedAck, i_lDelay);
}
