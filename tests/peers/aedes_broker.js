// An aedes broker on a loopback port for the MQTT tests: prints
// "PORT n" once it listens, then one line per client event, and ends
// when its standard input closes (the test ended) or on SIGTERM.
'use strict'
const net = require('net')
const aedes = require('aedes')()

const say = (line) => process.stdout.write(line + '\n')

aedes.on('client', (c) => say('CLIENT ' + c.id))
aedes.on('clientDisconnect', (c) => say('GONE ' + c.id))
aedes.on('clientError', (c, e) => say('ERROR ' + (c ? c.id : '-') + ' ' + e.message))
aedes.on('connectionError', (c, e) => say('ERROR ' + (c ? c.id : '-') + ' ' + e.message))
aedes.on('subscribe', (subs, c) => subs.forEach((s) => say('SUB ' + c.id + ' ' + s.topic + ' ' + s.qos)))
aedes.on('publish', (p, c) => {
  if (c) say('PUB ' + c.id + ' ' + p.topic + ' ' + p.qos + ' ' + (p.retain ? 1 : 0) + ' ' + p.payload.toString('hex'))
})

// Subscriptions to topics under the prefix given as the second argument
// are refused (SUBACK 0x80); every subscription asked for is told as
// "ASK id filter qos" before it is granted or refused.
const refused = process.argv[3] || ''
aedes.authorizeSubscribe = (c, sub, callback) => {
  say('ASK ' + c.id + ' ' + sub.topic + ' ' + sub.qos)
  callback(null, refused && sub.topic.startsWith(refused) ? null : sub)
}

const server = net.createServer(aedes.handle)
// On the port given as the first argument (a broker started again on its
// port), else on a free one.
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => say('PORT ' + server.address().port))

// Ends at once, connections and all, as a broker that goes away.
const stop = () => process.exit(0)
process.on('SIGTERM', stop)
process.stdin.on('end', stop)
process.stdin.resume()
