// The MQTT output's pure parts: the broker URL and the discovery messages.

#include "MqttPayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestMqttPayloads : public QObject
{
    Q_OBJECT
private slots:
    void brokerUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("address"); // "HOST PORT TLS", empty when refused
        QTest::newRow("default port") << "mqtt://broker.lan" << QString("broker.lan 1883 0");
        QTest::newRow("tls, ipv6") << "mqtts://[::1]:8884/" << QString("::1 8884 1");
        QTest::newRow("password") << "mqtt://meter:s3cret@broker" << QString();
        QTest::newRow("user") << "mqtt://meter@broker" << QString();
        QTest::newRow("scheme") << "http://broker:1883" << QString();
        QTest::newRow("path") << "mqtt://broker/x" << QString();
    }
    void brokerUrl()
    {
        QFETCH(QString, url);
        const BrokerAddress a = parseBrokerUrl(url);
        MqttOptions o;
        o.url = url;
        o.id = "m1";
        QCOMPARE(mqttOptionsError(o), a.error);
        QVERIFY(!a.error.contains("s3cret"));
        QTEST(a.error.isEmpty() ? QString("%1 %2 %3").arg(a.host).arg(a.port).arg(a.tls) : "",
              "address");
    }

    void discovery()
    {
        MqttOptions o;
        o.id = "site 1";
        QVERIFY(discoveryConfigs(o, {{"U1", "V", "voltage"}}).empty());
        o.haPrefix = "ha";
        QStringList topics;
        const auto configs = discoveryConfigs(o, {{"CH1 P", "W", "power"},
                                                  {" CH1--p ", "W", "power"},
                                                  {"電圧", "V", ""},
                                                  {"it's", "", "", 0.001}});
        for (const DiscoveryConfig& c : configs)
            topics << c.topic.section('/', 2, 2);
        QCOMPARE(topics,
                 QStringList({"site_1_ch1_p", "site_1_ch1_p_2", "site_1_item", "site_1_it_s"}));
        const QJsonObject c = QJsonDocument::fromJson(configs[3].payload).object();
        QCOMPARE(c["unique_id"].toString(), "pqlink_site_1_it_s");
        QCOMPARE(c["state_topic"].toString(), "pqlink/site 1/state");
        // Scaled into the map's unit, as the exposition is; a reading that is no number is none.
        QCOMPARE(c["value_template"].toString(),
                 "{{ value_json.readings['it\\'s'] * 0.001 if "
                 "value_json.readings['it\\'s'] is number else None }}");
    }
};

QTEST_GUILESS_MAIN(TestMqttPayloads)
#include "test_mqtt_payloads.moc"
