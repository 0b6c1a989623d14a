#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (committed; run again only to change them).
The FLAC seed needs sox."""
import math, os, struct, subprocess, sys

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, 'corpus')

def write(target, name, data):
    with open(os.path.join(corpus, target, name), 'wb') as f:
        f.write(data)

# Parameter ids and a plausible value each, in table order (values need not be the defaults).
params = [('gain', 6), ('bass', 5), ('mid', 6.5), ('treble', 6), ('presence', 5.5), ('master', 5), ('channel', 1),
          ('bypass', 0), ('gateOn', 1), ('gateThresh', -58), ('doublerOn', 0), ('doubler', 70), ('roomOn', 0),
          ('room', 25), ('revSpring', 0), ('revRoom', 100), ('odOn', 0), ('odAmount', 100), ('vowelOn', 0),
          ('vowelAmount', 70), ('cabMode', 0), ('speaker', 0), ('cabinet', 0), ('mic', 0), ('micPos', 50),
          ('micDist', 10), ('cabLevelA', 0), ('cabPanA', 0), ('cabMode2', 0), ('speaker2', 1), ('cabinet2', 0),
          ('mic2', 2), ('micPos2', 62), ('micDist2', 18), ('cabLevelB', 0), ('cabPanB', 0), ('cabBOn', 0),
          ('delayOn', 0), ('delayTime', 380), ('delayFb', 35), ('delayMix', 22), ('delaySync', 0), ('delayDiv', 4),
          ('compOn', 0), ('comp', 50), ('eqOn', 0), ('eqPos', 1), ('eq31', 0), ('eq62', 0), ('eq125', 0),
          ('eq250', 0), ('eq500', 0), ('eq1k', 0), ('eq2k', 0), ('eq4k', 0), ('eq8k', 0), ('eq16k', 0),
          ('eqLow', 0), ('eqHigh', 0)]

def state_xml(attributes, values):
    attrs = ''.join(' %s="%s"' % kv for kv in attributes)
    children = ''.join('<PARAM id="%s" value="%s"/>' % (k, v) for k, v in values)
    return '<?xml version="1.0" encoding="UTF-8"?>\n<TARNSTATE%s>%s</TARNSTATE>' % (attrs, children)

def blob(text):
    data = text.encode('utf-8')
    return b'VC2!' + struct.pack('<I', len(data)) + data + b'\0'

write('state', 'valid', blob(state_xml([('version', '2.1.0'), ('irPath', ''), ('irPathB', ''), ('preset', 'Chainsaw')], params)))
odd = [(k, 'nan' if k == 'gain' else v) for k, v in params[:30]]
write('state', 'odd-values-and-missing-file', blob(state_xml([('irPath', '/nonexistent/My Cab.wav'), ('preset', 'Q &amp; A')], odd)))
write('preset', 'valid', state_xml([('presetName', 'My Lead'), ('irPath', ''), ('irPathB', '')], params).encode())

def wav(samples, channels, rate, bits):
    scale = 2 ** (bits - 1) - 1
    frames = b''.join(int(s * scale).to_bytes(bits // 8, 'little', signed=True) for s in samples)
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(frames)) + frames
    return b'RIFF' + struct.pack('<I', len(body)) + body

def aiff(samples, channels, rate):
    # 16-bit big-endian; the rate as an 80-bit extended float.
    exponent = int(math.floor(math.log2(rate)))
    ext = struct.pack('>HQ', 16383 + exponent, int(rate * 2 ** (63 - exponent)))
    comm = struct.pack('>hIh', channels, len(samples) // channels, 16) + ext
    ssnd = struct.pack('>II', 0, 0) + b''.join(struct.pack('>h', int(s * 32767)) for s in samples)
    body = b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd
    return b'FORM' + struct.pack('>I', len(body)) + body

decay = [math.exp(-i / 8.0) * math.cos(0.7 * i) * 0.8 for i in range(64)]
write('impulse', 'mono16.wav', wav(decay, 1, 48000, 16))
write('impulse', 'stereo24.wav', wav([s for s in decay[:32] for _ in (0, 1)], 2, 44100, 24))
write('impulse', 'stereo.aiff', aiff([s for s in decay[:32] for _ in (0, 1)], 2, 48000))
wav_path = os.path.join(corpus, 'impulse', 'mono16.wav')
subprocess.run(['sox', wav_path, os.path.join(corpus, 'impulse', 'mono16.flac')], check=True)

write('renderoptions', 'typical', b'\0'.join([b'in.wav', b'out.wav', b'--set', b'gain=7.5', b'--set', b'channel=LEAD',
                                              b'--preset', b'Chainsaw', b'--tail', b'1.5', b'--block', b'256', b'--float']))
write('renderoptions', 'state', b'\0'.join([b'di take.wav', b'lead.wav', b'--state', b'song.state', b'--set', b'speaker2=2']))
