#pragma once

#include <QString>
#include <QXmlStreamWriter>

namespace vx {

class Bus;
class CANMessage;
class DeviceConfiguration;
class RxForwardMessage;

// Writes a configuration as the version 1.3 XML document of the configuration file
// (without the integrity block), indented by the stream writer, LF line ends:
//
// <vxcangw version="1.3">
//   <device serial="S"><bus>3|8</bus></device>
//   <name>configuration name</name>
//   <signals> one <signal id=".."> per receive signal, in id order </signals>
//   per bus:
//   <bus bus="index" mode=".." rate=".." term="on|off" stats="on|off" stats_id="0x7FF"
//        tx_en="on|off" bus_load="on|off" name=".." watermark="..">
//     per receive message: <rx> <message/> <signal id="rx signal id"/>...
//                          <forward bus="d" cnt="n" dw="n" id="0x.." type=".." fd=".."/>...
//                          (ascending destination bus) </rx>
//     per transmit message: <tx> <message/> <signal id="source id"> layout </signal>... </tx>
//   </bus>
// </vxcangw>
//
// <message> holds type ("Standard"/"Extended"), fd ("true"/"false"), id (CAN ID
// text), cycle (index) and dlc (code).
class ConfigWriter
{
public:
    QString write(const DeviceConfiguration &configuration);

private:
    void writeBus(const Bus &bus);
    void writeMessage(const CANMessage &message);
    void writeForwards(const RxForwardMessage &message);

    QString m_text;
    QXmlStreamWriter m_writer { &m_text };
};

} // namespace vx
