'use strict';
// The form wizard of /VcAppApi.asmx: seeded multi-step forms that the server
// drives page by page. A started wizard belongs to its user and remembers
// its step and the values sent so far; values are checked against each
// field's rules before the wizard moves on.

const { el, wrap, list, nameValues, wire } = require('./vc_app_xml');
const { ok, notFound, S } = require('./vc_app_chat_ops');

const BAD_ARGUMENT = 61;
// Patterns that match in one pass: no two parts can take the same character
// (the domain's labels hold no dot), so a long value that fails cannot make
// the matcher backtrack.
const AMOUNT_RE = '^\\d{1,7}(\\.\\d{1,2})?$';
const EMAIL_RE = '^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$';
// Letters and hyphens, one class repeated: nothing to backtrack into.
const SURNAME_RE = '^[A-Za-zА-Яа-яЁё-]+$';

// The agreement page of the tester menu's wizard (GET, over HTTPS). A script
// rule for the operation "WizardAgreementPage" with a status answers that
// status instead (a test's failing page).
const AGREEMENT_PAGE = '/wizard/agreement';
const agreementPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Соглашение</title><style>p { margin: 0 }</style></head>
<body><h2>Пользовательское соглашение</h2>
<p>Вы соглашаетесь хранить данные в&nbsp;приложении &laquo;Pelorin&raquo;.</p>
<p style="display: none">Служебный текст</p>
<ul><li>Данные не передаются третьим лицам</li><li>Вы можете удалить их в настройках</li></ul>
<p>Подробнее на <a href="https://pelorin.example/terms">сайте</a>.</p></body></html>
`;
function agreementHandle(query, ctx) {
  const rule = ctx.take('WizardAgreementPage');
  ctx.record({ path: AGREEMENT_PAGE, operation: 'WizardAgreementPage' });
  if (rule && rule.status) return { status: Number(rule.status), body: 'agreement unavailable' };
  return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: agreementPage };
}
const options = (pairs) => pairs.map(([value, name]) => ({ name, value }));

const field = (id, name, rules = {}) => ({ id, name, required: false, skippable: false, causesUpdate: false, ...rules });

// How the tester menu's one-step wizard ends, by the choice on its page.
const ENDINGS = {
  message: () => wrap('Message', el('Title', 'Готово') + el('Text', 'Заявка принята.') + el('Modal', 'false')),
  url: () => el('Url', 'https://pelorin.example/wizard/done'),
  task: (v, wizard) =>
    wrap(
      'Task',
      el('Id', 4000 + wizard.id) + el('Description', 'Подтвердите заявку') +
        list('Methods', [['Sms', 'SMS'], ['Captcha', 'Captcha']], ([type, name]) =>
          wrap('TaskConfirmationMethodInfo', el('Type', type) + el('Name', name)),
        ),
    ),
  wizard: () => wrap('Wizard', el('Name', 'add-personal-info-wizard') + el('Tag', 'WIZARD')),
};

const CITIES = { ru: [['msk', 'Москва'], ['kzn', 'Казань']], am: [['evn', 'Ереван'], ['gyu', 'Гюмри']] };

// The seeded wizards by name. A page gives its fields from the values sent
// so far (and the wizard, for links back to this server), so that a change of
// a CausesUpdate field changes the page.
const WIZARDS = {
  // The tester menu's wizards: between them every kind of field, a refresh,
  // a page left with back and every way a finish reply can end.
  'one-step-wizard': {
    pages: [
      {
        title: 'Быстрая заявка',
        hint: 'Одна страница',
        summary: () => [{ name: 'Заявка', value: 'A-1024' }],
        fields: () => [
          field('contacts', 'Контакты', { tag: 'section' }),
          field('number', 'Номер заявки', { value: '<a href="https://pelorin.example/a-1024">A-1024</a> от **сегодня**', tag: 'readonly' }),
          field('email', 'Электронная почта', { required: true, regExp: EMAIL_RE, tag: 'email', hint: 'Для ответа' }),
          field('ending', 'Чем закончить', {
            value: 'message',
            required: true,
            tag: 'radio-group',
            meta: options([['message', 'Сообщением'], ['url', 'Ссылкой'], ['task', 'Подтверждением'], ['wizard', 'Следующим визардом']]),
          }),
          field('offer', 'Принимаю <a href="https://pelorin.example/offer">условия оферты</a>', {
            required: true,
            tag: 'agreement-checkbox',
            hint: 'Примите условия оферты',
          }),
        ],
      },
    ],
    finish: (v, wizard) => (ENDINGS[v.ending] || ENDINGS.message)(v, wizard),
  },
  'add-personal-info-wizard': {
    pages: [
      {
        title: 'Личные данные',
        hint: 'Как в паспорте',
        fields: (v) => [
          field('person', 'О вас', { tag: 'section' }),
          field('surname', 'Фамилия', { required: true, regExp: SURNAME_RE }),
          field('birth', 'Дата рождения', { required: true, tag: 'DATE:Birth' }),
          field('country', 'Страна', {
            value: 'ru',
            required: true,
            causesUpdate: true,
            tag: 'select',
            meta: options([['ru', 'Россия'], ['am', 'Армения']]),
          }),
          field('city', 'Город', { required: true, tag: 'radio-group', meta: options(CITIES[v.country] || CITIES.ru) }),
          field('news', 'Получать новости', { tag: 'checkbox', value: '0' }),
        ],
      },
      {
        title: 'Соглашения',
        fields: (v, wizard) => [
          field('policy', 'Политика данных', { value: '**Кратко:** данные хранятся только у нас.', tag: 'agreement-text', hint: 'Принимаю политику' }),
          field('terms', 'Пользовательское соглашение', {
            value: `${wizard.base}${AGREEMENT_PAGE}`,
            required: true,
            tag: 'agreement-url',
            hint: 'Я прочитал соглашение',
          }),
        ],
      },
    ],
    finish: (v) => wrap('Message', el('Title', 'Данные сохранены') + el('Text', `Спасибо, ${v.surname}.`) + el('Modal', 'false')),
  },
  'transfer-limit': {
    pages: [
      {
        title: 'Daily transfer limit',
        hint: 'Choose a currency and the most you want to send per day.',
        fields: (v) => [
          field('currency', 'Currency', { value: 'fxe', required: true, causesUpdate: true, tag: 'select:fxe=Euro|fxz=Dollar' }),
          field('limit', 'Limit', { required: true, regExp: AMOUNT_RE, hint: `Per day in ${v.currency === 'fxz' ? 'USD' : 'EUR'}` }),
        ],
      },
      {
        title: 'Confirm the new limit',
        summary: (v) => [{ name: 'Currency', value: v.currency || 'fxe' }, { name: 'Limit', value: v.limit }],
        fields: () => [field('note', 'Note for your records', { skippable: true, tag: 'text' })],
      },
    ],
    finish: (v, wizard) =>
      wrap(
        'Task',
        el('Id', 3000 + wizard.id) + el('Description', `Daily limit ${v.limit} ${v.currency || 'fxe'}`) + el('Tag', 'limit') +
          list('Methods', [['Sms', 'Text message'], ['Zorb', 'Authenticator app']], ([type, name]) =>
            wrap('TaskConfirmationMethodInfo', el('Type', type) + el('Name', name)),
          ) +
          list('Properties', [['Limit', v.limit]], ([name, value]) => wrap('TaskConfirmationRequestProperty', el('Name', name) + el('Value', value))),
      ),
  },
  'contact-email': {
    pages: [
      {
        title: 'Your e-mail address',
        hint: 'We send receipts to this address.',
        fields: () => [field('email', 'E-mail', { required: true, regExp: EMAIL_RE, tag: 'email' })],
      },
    ],
    finish: (v) =>
      el('Url', `https://pelorin.example/verify?email=${encodeURIComponent(v.email)}`) +
      wrap('Message', el('Title', 'Check your inbox') + el('Text', `We sent a link to ${v.email}.`) + el('Modal', 'false')) +
      wrap('Wizard', el('Name', 'transfer-limit') + el('Tag', 'next')),
  },
};

function fieldXml(f, values) {
  return wrap(
    'FormField',
    el('Id', f.id) + el('Name', f.name) + el('Value', values[f.id] ?? f.value) + el('Hint', f.error || f.hint) + el('RegExp', f.regExp) +
      el('Required', String(f.required)) + el('Skippable', String(f.skippable)) + el('CausesUpdate', String(f.causesUpdate)) + el('Tag', f.tag) +
      (f.meta ? nameValues('Meta', f.meta) : ''),
  );
}

const button = (name, text, action) => wrap(name, el('Text', text) + el('Action', action) + el('Enabled', 'true') + el('Visible', 'true'));

function formXml(wizard, errors = {}) {
  const pages = wizard.def.pages;
  const page = pages[wizard.step - 1];
  const last = wizard.step === pages.length;
  const fields = page.fields(wizard.values, wizard).map((f) => ({ ...f, error: errors[f.id] }));
  return wrap(
    'Form',
    el('StepNo', wizard.step) + el('Title', page.title) + el('Hint', page.hint) +
      (page.summary ? nameValues('Summary', page.summary(wizard.values)) : '') + list('Fields', fields, (f) => fieldXml(f, wizard.values)) +
      wrap('Buttons', button('Primary', last ? 'Finish' : 'Next', last ? 'Finish' : 'Submit') + button('Secondary', wizard.step > 1 ? 'Back' : 'Cancel', wizard.step > 1 ? 'Back' : 'Cancel')),
  );
}

// The keys a choice offers (its Meta values, or "select:key=Text|key=Text");
// null for other fields.
function offered(f) {
  if (f.meta) return new Set(f.meta.map((o) => o.value));
  if (!f.tag || !f.tag.startsWith('select:')) return null;
  return new Set(f.tag.slice('select:'.length).split('|').map((option) => option.split('=')[0]));
}

// The values of a page as { id: text }; a value for a field the page does
// not have, one without an identifier, or a select value the field does not
// offer is refused.
function pageValues(wizard, items) {
  const fields = new Map(wizard.def.pages[wizard.step - 1].fields(wizard.values, wizard).map((f) => [f.id, f]));
  const out = {};
  for (const item of items) {
    const f = item.Id === undefined ? undefined : fields.get(item.Id);
    if (!f) return null;
    const options = offered(f);
    if (options && item.Value.trim() !== '' && !options.has(item.Value.trim())) return null;
    out[item.Id] = item.Value;
  }
  return out;
}

// Error texts per field of the current page for the given values.
function check(wizard, values) {
  const errors = {};
  for (const f of wizard.def.pages[wizard.step - 1].fields(values, wizard)) {
    const v = (values[f.id] ?? '').trim();
    if (v === '') {
      if (f.required) errors[f.id] = 'Required';
    } else if (f.regExp && !new RegExp(f.regExp).test(v)) {
      errors[f.id] = 'Not a valid value';
    }
  }
  return errors;
}

const idAndValues = wire.list('Values', 'IdAndValue', [wire.string('Id', { optional: true }), wire.string('Value')]);

// Runs fn(wizard, values) for the user's started wizard at the given step
// (the current one or one the client went back to).
function onPage(w, u, input, stepNo, fn) {
  const wizard = (w.wizards || new Map()).get(Number(input.WizardId));
  if (!wizard || wizard.owner !== u.id) return notFound();
  // Going back is the client's own: a page before the current one may come
  // again, and the wizard goes on from there.
  if (stepNo !== undefined) {
    const step = Number(stepNo);
    if (!Number.isInteger(step) || step < 1 || step > wizard.step) return { result: BAD_ARGUMENT };
    wizard.step = step;
  }
  const values = pageValues(wizard, input.Values);
  if (!values) return { result: BAD_ARGUMENT };
  return fn(wizard, { ...wizard.values, ...values });
}

const operations = {
  StartWizard: {
    params: S(wire.record('input', [wire.string('Name', { optional: true }), wire.string('Tag', { optional: true }), wire.nameValues('Meta', { optional: true })])),
    handle(a, w, u, ctx) {
      const def = WIZARDS[a.input.Name];
      if (!def) return notFound();
      if (!w.wizards) w.wizards = new Map();
      const wizard = { id: Number(w.id('')), def, owner: u.id, step: 1, values: {}, base: ctx.base };
      w.wizards.set(wizard.id, wizard);
      return ok(wrap('output', el('WizardId', wizard.id) + el('StepCount', def.pages.length) + formXml(wizard)));
    },
  },
  UpdatePage: {
    params: S(wire.record('input', [wire.long('WizardId'), wire.long('StepNo'), wire.string('FieldId', { optional: true }), idAndValues])),
    handle: (a, w, u) =>
      onPage(w, u, a.input, a.input.StepNo, (wizard, values) => {
        const page = wizard.def.pages[wizard.step - 1];
        if (a.input.FieldId !== undefined && !page.fields(values, wizard).some((f) => f.id === a.input.FieldId && f.causesUpdate)) {
          return { result: BAD_ARGUMENT };
        }
        wizard.values = values;
        return ok(wrap('output', formXml(wizard)));
      }),
  },
  // The next page; the same page with the failing fields' hints replaced by
  // their errors when a value breaks a rule. The last page is finished, not
  // submitted.
  SubmitPage: {
    params: S(wire.record('input', [wire.long('WizardId'), wire.long('StepNo'), idAndValues])),
    handle: (a, w, u) =>
      onPage(w, u, a.input, a.input.StepNo, (wizard, values) => {
        if (wizard.step === wizard.def.pages.length) return { result: BAD_ARGUMENT };
        const errors = check(wizard, values);
        wizard.values = values;
        if (Object.keys(errors).length > 0) {
          return ok(wrap('output', wrap('Action', el('Id', 0) + el('Description', 'Correct the marked fields')) + formXml(wizard, errors)));
        }
        wizard.step += 1;
        return ok(wrap('output', formXml(wizard)));
      }),
  },
  FinishWizard: {
    params: S(wire.record('input', [wire.long('WizardId'), idAndValues])),
    handle: (a, w, u) =>
      onPage(w, u, a.input, undefined, (wizard, values) => {
        if (wizard.step !== wizard.def.pages.length || Object.keys(check(wizard, values)).length > 0) return { result: BAD_ARGUMENT };
        w.wizards.delete(wizard.id);
        return ok(wrap('output', wrap('Action', el('Id', 1) + el('Description', 'Done')) + wizard.def.finish(values, wizard)));
      }),
  },
};

module.exports = { operations, AGREEMENT_PAGE, pages: [{ path: AGREEMENT_PAGE, handle: agreementHandle }] };
