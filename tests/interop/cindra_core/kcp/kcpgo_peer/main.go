// A KCP peer for interop tests, on kcp-go's protocol core over a plain UDP socket (no crypt, no FEC:
// plain KCP segments on the wire). One message per KCP message, whatever its size.
//
//	kcpgo_peer echo                       echoes every message back to its sender
//	kcpgo_peer client ADDR COUNT SEED     sends COUNT messages, expects them echoed whole and in order
//	kcpgo_peer signal KEYFILE [mute]      a signalling peer: pong, envelopes, "setup" -> "setuped";
//	                                      mute: reads everything and never answers
//	kcpgo_peer benchpair COUNT SIZE LOSS  two peers on loopback, LOSS (0-1) of datagrams dropped at
//	                                      output; round trips of SIZE-byte messages; prints figures
//
// Servers listen on 127.0.0.1:0 and print "PORT n" first; every event is one line on stdout.
package main

import (
	"bufio"
	"encoding/base64"
	"encoding/json"
	"fmt"
	"math/rand"
	"net"
	"os"
	"sort"
	"strconv"
	"strings"
	"sync"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

type session struct {
	k    *kcp.KCP
	addr *net.UDPAddr
	conv uint32
}

type peer struct {
	mu       sync.Mutex
	conn     *net.UDPConn
	sessions map[string]*session
	onMsg    func(s *session, msg []byte)
}

var out = bufio.NewWriter(os.Stdout)
var dropRate float64
var outMu sync.Mutex

func say(format string, a ...interface{}) {
	outMu.Lock()
	fmt.Fprintf(out, format+"\n", a...)
	out.Flush()
	outMu.Unlock()
}

func newPeer(conn *net.UDPConn, onMsg func(*session, []byte)) *peer {
	return &peer{conn: conn, sessions: map[string]*session{}, onMsg: onMsg}
}

func (p *peer) session(addr *net.UDPAddr, conv uint32) *session {
	key := addr.String()
	if s, ok := p.sessions[key]; ok {
		return s
	}
	s := &session{addr: addr, conv: conv}
	conn := p.conn
	s.k = kcp.NewKCP(conv, func(buf []byte, size int) {
		if dropRate > 0 && rand.Float64() < dropRate {
			return
		}
		conn.WriteToUDP(buf[:size], addr)
	})
	s.k.NoDelay(1, 10, 2, 1)
	s.k.WndSize(1024, 1024)
	p.sessions[key] = s
	return s
}

func (p *peer) send(s *session, msg []byte) {
	if s.k.Send(msg) < 0 {
		say("SENDFAIL %d", len(msg))
	}
}

// Reads datagrams, updates every session every few ms and hands out whole messages.
func (p *peer) run(stop chan struct{}) {
	buf := make([]byte, 65536)
	msg := make([]byte, 1<<20)
	for {
		select {
		case <-stop:
			return
		default:
		}
		p.conn.SetReadDeadline(time.Now().Add(5 * time.Millisecond))
		n, addr, err := p.conn.ReadFromUDP(buf)
		p.mu.Lock()
		if err == nil && n >= 24 {
			conv := uint32(buf[0]) | uint32(buf[1])<<8 | uint32(buf[2])<<16 | uint32(buf[3])<<24
			s := p.session(addr, conv)
			s.k.Input(buf[:n], true, false)
		}
		for _, s := range p.sessions {
			s.k.Update()
			for {
				size := s.k.PeekSize()
				if size < 0 {
					break
				}
				got := s.k.Recv(msg)
				if got < 0 {
					break
				}
				m := make([]byte, got)
				copy(m, msg[:got])
				p.onMsg(s, m)
			}
		}
		p.mu.Unlock()
	}
}

func listen() *net.UDPConn {
	conn, err := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	conn.SetReadBuffer(4 << 20)
	conn.SetWriteBuffer(4 << 20)
	say("PORT %d", conn.LocalAddr().(*net.UDPAddr).Port)
	return conn
}

// message i of a run: 1 to 6000 bytes, its index in the first bytes, the rest derived from it.
func message(r *rand.Rand, i int) []byte {
	size := 1 + r.Intn(6000)
	m := make([]byte, size)
	for j := range m {
		m[j] = byte(i*131 + j*7)
	}
	for j := 0; j < 4 && j < size; j++ {
		m[j] = byte(i >> (8 * j))
	}
	return m
}

func echo() {
	conn := listen()
	var p *peer
	p = newPeer(conn, func(s *session, m []byte) { p.send(s, m) })
	p.run(make(chan struct{}))
}

func client(addr string, count int, seed int64) {
	raddr, _ := net.ResolveUDPAddr("udp4", addr)
	conn, err := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	if err != nil {
		os.Exit(2)
	}
	r := rand.New(rand.NewSource(seed))
	want := make([][]byte, count)
	for i := range want {
		want[i] = message(r, i)
	}
	got := 0
	done := make(chan struct{})
	var p *peer
	p = newPeer(conn, func(s *session, m []byte) {
		if got < count && string(m) != string(want[got]) {
			say("MISMATCH %d len %d want %d", got, len(m), len(want[got]))
			os.Exit(1)
		}
		got++
		if got == count {
			close(done)
		}
	})
	p.mu.Lock()
	s := p.session(raddr, uint32(0x5a5a0000+rand.Intn(0xffff)))
	p.mu.Unlock()
	stop := make(chan struct{})
	go p.run(stop)
	for i := 0; i < count; {
		p.mu.Lock()
		for i < count && s.k.WaitSnd() < 512 {
			p.send(s, want[i])
			i++
		}
		p.mu.Unlock()
		time.Sleep(2 * time.Millisecond)
	}
	select {
	case <-done:
		say("OK %d", count)
	case <-time.After(120 * time.Second):
		say("TIMEOUT %d of %d", got, count)
		os.Exit(1)
	}
	close(stop)
}

func readKeys(path string) []string {
	f, err := os.Open(path)
	if err != nil {
		os.Exit(2)
	}
	var keys []string
	sc := bufio.NewScanner(f)
	for sc.Scan() {
		line := sc.Text()
		if line != "" && !strings.HasPrefix(line, "#") {
			keys = append(keys, line)
		}
	}
	return keys
}

func xor(b []byte, key string) {
	for i := range b {
		b[i] ^= key[i%len(key)]
	}
}

func signal(keyfile string, mute bool) {
	keys := readKeys(keyfile)
	conn := listen()
	if mute {
		buf := make([]byte, 65536)
		for {
			n, _, err := conn.ReadFromUDP(buf)
			if err == nil {
				say("HEARD %d", n)
			}
		}
	}
	var p *peer
	p = newPeer(conn, func(s *session, m []byte) {
		if len(m) == 0 {
			return
		}
		switch m[0] {
		case 10:
			say("PING %d", s.conv)
			p.send(s, []byte{11})
		case 12:
			say("CLOSE %d", s.conv)
		case 0, 1:
			var env struct {
				Data    string `json:"data"`
				EKeyVer int    `json:"eKeyVer"`
				EKeyIdx int    `json:"eKeyIdx"`
				MsgType string `json:"msgType"`
				Encry   string `json:"encry"`
				ReqID   string `json:"reqId"`
			}
			if err := json.Unmarshal(m[1:], &env); err != nil || env.EKeyVer != 0 || env.EKeyIdx < 0 || env.EKeyIdx > 9 {
				say("BADENVELOPE")
				return
			}
			body, err := base64.StdEncoding.DecodeString(env.Data)
			if err != nil || env.MsgType != "mrtc_msg" || env.Encry != "xor" || len(env.ReqID) != 6 {
				say("BADENVELOPE")
				return
			}
			xor(body, keys[env.EKeyIdx])
			say("TEXT %s", string(body))
			var req map[string]interface{}
			if json.Unmarshal(body, &req) == nil && req["janus"] == "setup" {
				answer := []byte(`{"janus":"setuped","transaction":"` + fmt.Sprint(req["transaction"]) + `","session_id":4242}`)
				idx := rand.Intn(10)
				xor(answer, keys[idx])
				reply := fmt.Sprintf(`{"reqId":"GOSRV1","msgType":"mrtc_msg","data":"%s","encry":"xor","eKeyVer":0,"eKeyIdx":%d}`,
					base64.StdEncoding.EncodeToString(answer), idx)
				p.send(s, append([]byte{1}, reply...))
			}
		}
	})
	p.run(make(chan struct{}))
}

func benchpair(count int, size int) {
	srv, _ := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	cli, _ := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1)})
	for _, c := range []*net.UDPConn{srv, cli} {
		c.SetReadBuffer(4 << 20)
		c.SetWriteBuffer(4 << 20)
	}
	var sp *peer
	sp = newPeer(srv, func(s *session, m []byte) { sp.send(s, m) })
	var lat []time.Duration
	var latMu sync.Mutex
	sentAt := make([]time.Time, count)
	done := make(chan struct{})
	cp := newPeer(cli, func(s *session, m []byte) {
		i := int(m[0]) | int(m[1])<<8 | int(m[2])<<16 | int(m[3])<<24
		latMu.Lock()
		lat = append(lat, time.Since(sentAt[i]))
		if len(lat) == count {
			close(done)
		}
		latMu.Unlock()
	})
	cp.mu.Lock()
	s := cp.session(srv.LocalAddr().(*net.UDPAddr), 0x6b6b0001)
	cp.mu.Unlock()
	stop := make(chan struct{})
	go sp.run(stop)
	go cp.run(stop)
	start := time.Now()
	for i := 0; i < count; {
		cp.mu.Lock()
		for i < count && s.k.WaitSnd() < 256 {
			m := make([]byte, size)
			m[0], m[1], m[2], m[3] = byte(i), byte(i>>8), byte(i>>16), byte(i>>24)
			sentAt[i] = time.Now()
			cp.send(s, m)
			i++
		}
		cp.mu.Unlock()
		time.Sleep(time.Millisecond)
	}
	select {
	case <-done:
	case <-time.After(120 * time.Second):
		say("kcp-go TIMEOUT")
		os.Exit(1)
	}
	elapsed := time.Since(start)
	sort.Slice(lat, func(a, b int) bool { return lat[a] < lat[b] })
	say("kcp-go  loss=%.0f%% messages=%d size=%d MB/s=%.2f rtt_p50_ms=%.1f rtt_p99_ms=%.1f", dropRate*100, count, size,
		float64(count*size)/elapsed.Seconds()/1e6,
		float64(lat[len(lat)/2].Microseconds())/1000, float64(lat[len(lat)*99/100].Microseconds())/1000)
	close(stop)
}

func main() {
	if len(os.Args) < 2 {
		os.Exit(2)
	}
	switch os.Args[1] {
	case "echo":
		echo()
	case "client":
		count, _ := strconv.Atoi(os.Args[3])
		seed, _ := strconv.ParseInt(os.Args[4], 10, 64)
		client(os.Args[2], count, seed)
	case "signal":
		signal(os.Args[2], len(os.Args) > 3 && os.Args[3] == "mute")
	case "benchpair":
		count, _ := strconv.Atoi(os.Args[2])
		size, _ := strconv.Atoi(os.Args[3])
		dropRate, _ = strconv.ParseFloat(os.Args[4], 64)
		benchpair(count, size)
	default:
		os.Exit(2)
	}
}
