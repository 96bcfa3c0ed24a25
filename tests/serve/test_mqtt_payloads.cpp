// The MQTT output's pure parts: the broker URL, item slugs, the state and discovery messages.

#include "MqttPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

class TestMqttPayloads : public QObject
{
    Q_OBJECT
private slots:
    void brokerUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        QTest::newRow("default port") << "mqtt://broker.lan"
                                      << "broker.lan" << 1883 << false;
        QTest::newRow("tls default port") << "mqtts://broker.lan"
                                          << "broker.lan" << 8883 << true;
        QTest::newRow("port") << "mqtt://127.0.0.1:1884"
                              << "127.0.0.1" << 1884 << false;
        QTest::newRow("ipv6") << "mqtts://[::1]:8884/"
                              << "::1" << 8884 << true;
        QTest::newRow("password") << "mqtt://meter:s3cret@broker"
                                  << "" << 0 << false;
        QTest::newRow("user") << "mqtt://meter@broker"
                              << "" << 0 << false;
        QTest::newRow("scheme") << "http://broker:1883"
                                << "" << 0 << false;
        QTest::newRow("no host") << "mqtt://"
                                 << "" << 0 << false;
        QTest::newRow("path") << "mqtt://broker/x"
                              << "" << 0 << false;
        QTest::newRow("bare") << "broker:1883"
                              << "" << 0 << false;
    }
    void brokerUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        const BrokerAddress a = parseBrokerUrl(url);
        QCOMPARE(a.error.isEmpty(), !host.isEmpty());
        QVERIFY(!a.error.contains(QLatin1String("s3cret")));
        if (!host.isEmpty()) {
            QCOMPARE(a.host, host);
            QTEST(a.port, "port");
            QTEST(a.tls, "tls");
        }
    }

    void slug_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("slug");
        QTest::newRow("plain") << "U1"
                               << "u1";
        QTest::newRow("space") << "CH2 PF"
                               << "ch2_pf";
        QTest::newRow("runs and ends") << " P--sum(1) "
                                       << "p_sum_1";
        QTest::newRow("no ascii") << "電圧"
                                  << "item";
    }
    void slug()
    {
        QFETCH(QString, item);
        QTEST(itemSlug(item), "slug");
    }

    // Each reading alone in a state: its number under "readings", or null there and its text
    // under "raw".
    void state_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<double>("value"); // NaN: the reply held no number
        QTest::addColumn<QByteArray>("reading");
        QTest::newRow("number") << "+230.1" << 230.1 << QByteArray("230.1");
        QTest::newRow("exponent applied") << "+1.25E+03" << 1250.0 << QByteArray("1250");
        QTest::newRow("dashes") << "-----" << qQNaN() << QByteArray("null");
        QTest::newRow("over") << "OVER" << qQNaN() << QByteArray("null");
        QTest::newRow("infinite") << "+9E+999" << qInf() << QByteArray("null");
    }
    void state()
    {
        QFETCH(QString, raw);
        QFETCH(double, value);
        QFETCH(QByteArray, reading);
        PollState s{7, QDateTime({2024, 5, 1}, {12, 0, 30}, Qt::UTC), {{"CH1 P", raw, {}}}};
        if (!std::isnan(value))
            s.readings[0].value = value;
        const QByteArray payload = statePayload(s);
        QVERIFY2(payload.contains("\"readings\":{\"CH1 P\":" + reading + "}"), payload);
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        QCOMPARE(o["seq"].toInt(), 7);
        QCOMPARE(o["time"].toString(), "2024-05-01T12:00:30.000Z");
        QCOMPARE(o["raw"].toObject()["CH1 P"].toString(), reading == "null" ? raw : QString());
    }

    void discovery()
    {
        MqttOptions o;
        o.id = "site 1";
        QVERIFY(discoveryConfigs(o, {{"U1", "V", "voltage"}}).empty());
        o.haPrefix = "ha";
        const auto configs = discoveryConfigs(
            o, {{"CH1 P", "W", "power"}, {"CH1-P", "W", "power"}, {"it's", "", ""}});
        QCOMPARE(configs.size(), 3u);
        QCOMPARE(configs[0].topic, "ha/sensor/site_1_ch1_p/config");
        QCOMPARE(configs[1].topic, "ha/sensor/site_1_ch1_p_2/config");
        const QJsonObject c = QJsonDocument::fromJson(configs[1].payload).object();
        QCOMPARE(c["unique_id"].toString(), "pqlink_site_1_ch1_p_2");
        QCOMPARE(c["state_topic"].toString(), "pqlink/site 1/state");
        QCOMPARE(c["value_template"].toString(), "{{ value_json.readings['CH1-P'] }}");
        QCOMPARE(c["unit_of_measurement"].toString(), "W");
        QCOMPARE(c["availability"].toArray()[1].toObject()["topic"].toString(),
                 "pqlink/site 1/link");
        const QJsonObject quoted = QJsonDocument::fromJson(configs[2].payload).object();
        QCOMPARE(quoted["value_template"].toString(), "{{ value_json.readings['it\\'s'] }}");
    }
};

QTEST_GUILESS_MAIN(TestMqttPayloads)
#include "test_mqtt_payloads.moc"
