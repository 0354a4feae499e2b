"""Reads a calendar file with an independent parser and prints its events as JSON."""
import json
import sys

import datetime

import icalendar
from dateutil import rrule

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())


def text(value):
    return None if value is None else str(value)


events = []
for event in calendar.walk('VEVENT'):
    alarms = []
    for alarm in event.walk('VALARM'):
        alarms.append({
            'action': text(alarm.get('ACTION')),
            'description': text(alarm.get('DESCRIPTION')),
            'trigger': alarm.decoded('TRIGGER').total_seconds() // 86400,
        })
    rule = event.get('RRULE')
    start = event.decoded('DTSTART')
    occurrences = []
    if rule is not None:
        first = datetime.datetime.combine(start, datetime.time())
        dates = rrule.rrulestr(rule.to_ical().decode(), dtstart=first)
        occurrences = [d.date().isoformat() for d in dates[:5]]
    events.append({
        'uid': text(event.get('UID')),
        'summary': text(event.get('SUMMARY')),
        'description': text(event.get('DESCRIPTION')),
        'start': event.decoded('DTSTART').isoformat(),
        'end': event.decoded('DTEND').isoformat() if event.get('DTEND') else None,
        'stamped': event.get('DTSTAMP') is not None,
        'rule': rule.to_ical().decode() if rule is not None else None,
        'occurrences': occurrences,
        'alarms': alarms,
    })
print(json.dumps({
    'prodid': text(calendar.get('PRODID')),
    'version': text(calendar.get('VERSION')),
    'events': events,
}, ensure_ascii=False))
